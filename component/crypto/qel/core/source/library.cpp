#include <crypto/qel/core/library.h>

namespace crypto::qel {
namespace {

/// Far more than there can be objects, and far enough from the end of the type for threads that race past the test.
constexpr std::int32_t kMaxInitializations = 1'000'000'000;

std::atomic<std::int32_t> initializations = 0;

} // namespace

QelResult QelInitializeLibrary() noexcept
{
    const std::int32_t count = initializations.load();
    if (count < 0 || count > kMaxInitializations)
        return qelErrInvalidState;
    ++initializations;
    return qelOk;
}

QelResult QelUninitializeLibrary() noexcept
{
    return initializations.load() < 1 || --initializations < 0 ? qelErrInvalidState : qelOk;
}

bool QelIsLibraryInitialized() noexcept
{
    return initializations.load() > 0;
}

QelResult QelGetGostLibraryVersionString(const char*& text) noexcept
{
    text = "<gost:ver:1.0.1>";
    return qelOk;
}

std::uint32_t QelSharedObject::Release() noexcept
{
    const std::uint32_t remaining = --references_;
    if (remaining == 0)
        delete this;
    return remaining;
}

} // namespace crypto::qel
