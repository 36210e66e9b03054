// Turns errno into this layer's errors and records them as the thread's last.
#pragma once

#include <os/error.h>

#include <string>

namespace os {

Error Fail(Error error) noexcept;
/// Never `Error::None`, whatever errno holds.
Error FailFromErrno() noexcept;
/// Tells a missing file from a missing directory on the way to it.
Error FailFromErrno(const std::string& path);

/// A NUL would silently cut the path short and name another file.
inline bool HasNul(const std::string& path) noexcept
{
    return path.find('\0') != std::string::npos;
}

} // namespace os
