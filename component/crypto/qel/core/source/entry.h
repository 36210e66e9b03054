// What the functions of the interface share: passing failures on, and keeping exceptions inside.
#pragma once

#include <crypto/qel/core/library.h>

#define QEL_TRY(...)                                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::crypto::qel::QelResult qelTried = (__VA_ARGS__); qelTried < 0)                                     \
            return qelTried;                                                                                           \
    } while (false)

namespace crypto::qel {

/// Inside the core exhausted memory is the only exception; here it becomes a result.
template <class Work>
QelResult CatchBadAlloc(Work work) noexcept
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc&)
    {
        return qelErrBadAlloc;
    }
}

/// Runs the body of a function that needs the library initialised, and then valid arguments.
template <class Work>
QelResult Enter(bool argumentsValid, Work work) noexcept
{
    if (!QelIsLibraryInitialized())
        return qelErrNotInitialized;
    return argumentsValid ? CatchBadAlloc(work) : qelErrInvalidArgument;
}

/// False when a range has a length but no data.
template <class... Ranges>
bool HaveData(const Ranges&... ranges)
{
    return ((ranges.empty() || ranges.data() != nullptr) && ...);
}

inline QelBytes CopyBytes(ByteSpan bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace crypto::qel
