// The border of the library: failures travel as exceptions inside it and leave it as the thread's last error.
#pragma once

#include <os/error.h>
#include <system_trust/types.h>

#include <exception>

namespace system_trust {

class Failure : public std::exception
{
public:
    explicit Failure(uint32_t error) noexcept : error_(error) {}

    uint32_t Error() const noexcept { return error_; }

private:
    uint32_t error_;
};

inline void Require(bool condition, uint32_t error = kErrorInvalidArgument)
{
    if (!condition)
        throw Failure(error);
}

inline void Require(os::Error error)
{
    Require(error == os::Error::None, static_cast<uint32_t>(error));
}

/// Records the error and gives what a failed call returns. For the failures that are everyday answers.
template <class Result>
Result Fail(uint32_t error) noexcept
{
    os::SetLastError(error);
    return Result{};
}

uint32_t CurrentExceptionError() noexcept;

/// Other users of OpenSSL share the thread's error queue, so a call leaves it as it found it.
class OpenSslErrorScope
{
public:
    OpenSslErrorScope() noexcept;
    ~OpenSslErrorScope();
    OpenSslErrorScope(const OpenSslErrorScope&) = delete;
    OpenSslErrorScope& operator=(const OpenSslErrorScope&) = delete;
};

/// Runs the body of an exported function.
template <class Body>
auto Call(Body body) noexcept -> decltype(body())
{
    const OpenSslErrorScope scope;
    try
    {
        return body();
    }
    catch (...)
    {
        return Fail<decltype(body())>(CurrentExceptionError());
    }
}

/// The protocol of sized outputs: stores the size needed, and tells whether there is a buffer to fill.
bool ReserveOutput(const void* buffer, uint32_t* size, size_t needed);

} // namespace system_trust
