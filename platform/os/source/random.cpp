/*
 * Fills a buffer with random bytes from the kernel.
 */
#include <os/random.h>

#include "failure.h"

#include <cerrno>
#include <sys/random.h>
#include <unistd.h>

namespace os {

Error FillRandom(std::span<uint8_t> bytes) noexcept
{
    while (!bytes.empty())
    {
        // A signal may interrupt the call or cut a long request short, so it is repeated for
        // whatever is left.
        const ssize_t count = TEMP_FAILURE_RETRY(getrandom(bytes.data(), bytes.size(), 0));
        if (count < 0)
            return FailFromErrno();
        bytes = bytes.subspan(static_cast<size_t>(count));
    }
    return Error::None;
}

} // namespace os
