#include <crypto/qel/core/library.h>

#include <atomic>

namespace crypto::qel {
namespace {

/// Far more than there can be objects, and far enough from the end of the type for threads that race past the test.
constexpr std::int32_t kMaxInitializations = 1'000'000'000;

std::int32_t initializations = 0;

/// An exchange-and-add: of 0 to read with a full barrier, of 1 or -1 to count. Unsigned counters wrap as they would.
template <class T>
T ExchangeAdd(T* counter, T addend) noexcept
{
    return std::atomic_ref<T>(*counter).fetch_add(addend, std::memory_order_seq_cst) + addend;
}

} // namespace

std::int32_t QelAtomicLoad(std::int32_t* counter) noexcept
{
    return ExchangeAdd<std::int32_t>(counter, 0);
}

std::int32_t QelAtomicIncrement(std::int32_t* counter) noexcept
{
    return ExchangeAdd<std::int32_t>(counter, 1);
}

std::int32_t QelAtomicDecrement(std::int32_t* counter) noexcept
{
    return ExchangeAdd<std::int32_t>(counter, -1);
}

std::uint32_t QelAtomicLoad(std::uint32_t* counter) noexcept
{
    return ExchangeAdd<std::uint32_t>(counter, 0);
}

std::uint32_t QelAtomicIncrement(std::uint32_t* counter) noexcept
{
    return ExchangeAdd<std::uint32_t>(counter, 1);
}

std::uint32_t QelAtomicDecrement(std::uint32_t* counter) noexcept
{
    return ExchangeAdd<std::uint32_t>(counter, UINT32_MAX);
}

// The test and the change are two atomic steps: each caller pairs one initialisation with one uninitialisation.
QelResult QelInitializeLibrary() noexcept
{
    const std::int32_t count = QelAtomicLoad(&initializations);
    if (count < 0 || count > kMaxInitializations)
        return qelErrInvalidState;
    QelAtomicIncrement(&initializations);
    return qelOk;
}

QelResult QelUninitializeLibrary() noexcept
{
    if (QelAtomicLoad(&initializations) < 1)
        return qelErrInvalidState;
    return QelAtomicDecrement(&initializations) < 0 ? qelErrInvalidState : qelOk;
}

std::int32_t QelIsLibraryInitialized() noexcept
{
    return QelAtomicLoad(&initializations) > 0 ? 1 : 0;
}

const char* QelGetGostVersion() noexcept
{
    return "<gost:ver:1.0.1>";
}

QelResult QelGostGetLibraryVersion(const char** text) noexcept
{
    if (text == nullptr)
        return qelErrInvalidArgument;
    *text = QelGetGostVersion();
    return qelOk;
}

QelResult QelGetGostLibraryVersionString(const char** text) noexcept
{
    return QelGostGetLibraryVersion(text);
}

} // namespace crypto::qel
