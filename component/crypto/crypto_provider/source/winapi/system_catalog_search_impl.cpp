/*
 * Looks a hash up in the system's catalogues and reports the path of the catalogue found.
 * SearchCatalog acquires an admin context for the hash's algorithm, then lets Enumerate make one
 * query between the gate's Enter and Leave. If the server was unavailable, it waits for other
 * queries and asks once more. The final outcome becomes a path, sFalse for an unlisted hash, or
 * CatalogSearchFailed.
 */
#include "winapi/system_catalog_search_impl.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

namespace {

// Null for a size that belongs to no catalogue algorithm; any known type other than Sha1 is taken
// as SHA-256.
const char16_t* AlgorithmName(vyr::ByteRange hash)
{
    const HashType type = CatalogHashType(hash.size());
    if (type == HashType::None)
        return nullptr;
    return type == HashType::Sha1 ? sys::kCatalogHashSha1 : sys::kCatalogHashSha256;
}

} // namespace

SystemCatalogSearchImpl::SystemCatalogSearchImpl(vyr::IServiceLocator* locator)
    : tracer_(vyr::GetInterface<vyr::ITracer>(locator))
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

SystemCatalogSearchImpl::~SystemCatalogSearchImpl()
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t SystemCatalogSearchImpl::IsSupported(bool* supported)
{
    *supported = true;
    return vyr::sOK;
}

vyr::result_t SystemCatalogSearchImpl::SearchCatalog(HashType, vyr::ByteRange hash,
                                                     vyr::vector_t<vyr::u16string_t>* catalogues)
try
{
    CatAdminContext admin;
    VYR_RETURN_IF_FAILED(tracer_, admin.Acquire(AlgorithmName(hash)), "cannot acquired admin context");

    Outcome outcome = Enumerate(admin, hash, /*mayTryAgain=*/true);
    if (outcome.tryAgain)
    {
        VYR_TRACE_INFO(tracer_, "waiting for other queries");
        // The result of the wait is only traced: the second query is made whatever it says. That
        // query passes mayTryAgain as false, so a server that is still unavailable ends in
        // CatalogSearchFailed and not in a loop.
        const vyr::result_t waited = gate_.WaitForOthers();
        VYR_TRACE_INFO(tracer_, "some query was finished or no other queries, " << waited);
        outcome = Enumerate(admin, hash, /*mayTryAgain=*/false);
    }

    if (outcome.catalog.IsValid())
        return ReportCatalog(outcome.catalog, *catalogues);
    if (outcome.error == sys::kErrorNotFound)
        VYR_RETURN_END(tracer_, Info, vyr::sFalse, "hash wasn't found in any catalog");
    VYR_RETURN(tracer_, ProviderResult::CatalogSearchFailed, "catalog search failed, system error=" << outcome.error);
}
VYR_CATCH_ALL(tracer_)

SystemCatalogSearchImpl::Outcome SystemCatalogSearchImpl::Enumerate(const CatAdminContext& admin, vyr::ByteRange hash,
                                                                    bool mayTryAgain)
{
    gate_.Enter();
    CatalogContext catalog = admin.EnumCatalogFromHash(hash);
    // Read before the gate is left, as later calls may overwrite the last error.
    const uint32_t error = catalog.IsValid() ? 0 : os::LastError();
    const bool tryAgain = mayTryAgain && error == sys::kErrorServerUnavailable;
    gate_.Leave(!tryAgain);
    return {std::move(catalog), error, tryAgain};
}

vyr::result_t SystemCatalogSearchImpl::ReportCatalog(const CatalogContext& catalog,
                                                     vyr::vector_t<vyr::u16string_t>& catalogues) const
{
    sys::CatalogInfo info;
    if (!catalog.GetInfo(info))
    {
        const uint32_t error = os::LastError();
        VYR_RETURN(tracer_, vyr::errUnspecifiedPlatform, "cannot get info on catalog: " << error);
    }

    const std::u16string_view path(info.path);
    VYR_TRACE_INFO(tracer_, "hash found in catalog " << path);
    // Replaces whatever the list held with this one path, copied because the view points into the
    // local info.
    catalogues = vyr::vector_t<vyr::u16string_t>{vyr::u16string_t(path)};
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
