/*
 * Wraps std::thread so that a failed start is an Error and not an exception.
 */
#include <os/thread.h>

#include "failure.h"

#include <system_error>

namespace os {

Error Thread::Start(std::function<void()> routine)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (IsJoinable())
        return Fail(Error::InvalidArgument);

    try
    {
        thread_ = std::thread(std::move(routine));
        return Error::None;
    }
    catch (const std::system_error&)
    {
        return Fail(Error::NoResources);
    }
}

void Thread::Join() noexcept
{
    // A thread cannot wait for its own end: join would throw, and in a noexcept function that
    // terminates the program. It is detached instead.
    if (IsCurrent())
        thread_.detach();
    else if (IsJoinable())
        thread_.join();
}

void Yield() noexcept
{
    std::this_thread::yield();
}

void Sleep(uint32_t milliseconds) noexcept
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace os
