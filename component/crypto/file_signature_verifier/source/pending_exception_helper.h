// Carries an exception across a library that calls back through plain function pointers.
#pragma once

#include <vyr/tracer.h>

#include <exception>

namespace crypto {

/// A callback stores what it caught and reports an error to the library; the library's caller rethrows it.
class PendingExceptionHelper
{
public:
    explicit PendingExceptionHelper(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    /// Called inside a handler. The first exception is kept, later ones are only traced.
    void StoreCurrentException() noexcept;
    bool HasStoredException() const noexcept { return static_cast<bool>(stored_); }
    /// Returns when there is none. Leaves the helper empty.
    void RethrowStoredException();

private:
    vyr::TracerHolder tracer_;
    std::exception_ptr stored_;
};

} // namespace crypto
