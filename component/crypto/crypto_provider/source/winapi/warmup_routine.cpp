#include "winapi/warmup_routine.h"

#include "winapi/library_binding.h"
#include <system_trust/catalog.h>

namespace crypto::crypto_provider::winapi {

namespace {

namespace sys = system_trust;

/// Bound apart from the module's table, so that no caller of that ever waits for this thread.
struct WarmupCatalogFunctions
{
    decltype(&sys::CryptCATAdminAcquireContext) acquireContext = nullptr;
    decltype(&sys::CryptCATAdminReleaseContext) releaseContext = nullptr;
    decltype(&sys::CryptCATAdminEnumCatalogFromHash) enumCatalogFromHash = nullptr;
    decltype(&sys::CryptCATAdminReleaseCatalogContext) releaseCatalogContext = nullptr;
};

bool LoadWarmupCatalogFunctions(WarmupCatalogFunctions& functions)
{
    LibraryBinding library(sys::kTrustLibrary);
    library.Require("CryptCATAdminAcquireContext", functions.acquireContext);
    library.Require("CryptCATAdminReleaseContext", functions.releaseContext);
    library.Require("CryptCATAdminEnumCatalogFromHash", functions.enumCatalogFromHash);
    library.Require("CryptCATAdminReleaseCatalogContext", functions.releaseCatalogContext);
    return library.IsComplete();
}

bool RunWarmupEnumeration(const WarmupCatalogFunctions& functions)
{
    sys::CatalogAdmin* admin = nullptr;
    if (!functions.acquireContext(&admin, &sys::kDriverActionVerify, 0))
        return false;

    constexpr size_t kSha1Size = 20;
    const uint8_t hash[kSha1Size] = {};
    if (sys::Catalog* catalog = functions.enumCatalogFromHash(admin, hash, sizeof(hash), 0, nullptr))
        functions.releaseCatalogContext(admin, catalog, 0);
    functions.releaseContext(admin, 0);
    return true;
}

} // namespace

WarmupExit WarmupThreadProc(std::atomic<WarmupStatus>& status) noexcept
{
    const auto advance = [&](WarmupStatus from, WarmupStatus to) { return status.compare_exchange_strong(from, to); };
    const auto fail = [&](WarmupExit exit) {
        status = WarmupStatus::Failed;
        return exit;
    };

    if (!advance(WarmupStatus::NotStarted, WarmupStatus::LoadingFunctions))
        return WarmupExit::AlreadyClaimed;
    WarmupCatalogFunctions functions;
    if (!LoadWarmupCatalogFunctions(functions))
        return fail(WarmupExit::LoadFailed);
    if (!advance(WarmupStatus::LoadingFunctions, WarmupStatus::Searching))
        return fail(WarmupExit::OvertakenBeforeSearch);
    if (!RunWarmupEnumeration(functions))
        return fail(WarmupExit::SearchFailed);
    if (!advance(WarmupStatus::Searching, WarmupStatus::Done))
        return fail(WarmupExit::OvertakenAfterSearch);
    return WarmupExit::Done;
}

} // namespace crypto::crypto_provider::winapi
