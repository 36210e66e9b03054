// The worker threads of components.
#pragma once

#include <os/thread.h>
#include <vyr/result.h>

namespace vyr {

/// Its destructor waits for a thread that still runs.
class Thread
{
public:
    /// The task must not throw. It is destroyed on the new thread once it has run, or at once when none can be started.
    result_t Start(std::function<void()> task);
    /// Returns at once when there is no thread to wait for, or when called on the thread itself.
    void Join() noexcept { thread_.Join(); }

private:
    os::Thread thread_;
};

namespace this_thread {

/// Gives up the rest of the time slice.
void yield() noexcept;

} // namespace this_thread
} // namespace vyr
