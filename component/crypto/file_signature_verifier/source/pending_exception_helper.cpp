/*
 * Keeps the first exception caught in a callback until the code that called the library can
 * rethrow it. Storing and rethrowing share one slot, which is emptied before the throw.
 */
#include "pending_exception_helper.h"

#include <vyr/framework.h>

namespace crypto {

void PendingExceptionHelper::StoreCurrentException() noexcept
{
    const std::exception_ptr current = std::current_exception();
    VYR_TRACE_ERROR(tracer_, "New pending exception: \"" << current << "\"");
    if (stored_)
        VYR_TRACE_ERROR(tracer_,
                        "Pending exception is already stored: \"" << stored_ << "\", so current exception is skipped!");
    else
        stored_ = current;
}

void PendingExceptionHelper::RethrowStoredException()
{
    // Emptied first, because the rethrow leaves the function at once; the helper can then store a
    // new exception for the next call.
    const std::exception_ptr pending = std::exchange(stored_, nullptr);
    if (!pending)
        return;
    VYR_TRACE_ERROR(tracer_, "Re-throwing pending exception: \"" << pending << "\"");
    std::rethrow_exception(pending);
}

} // namespace crypto
