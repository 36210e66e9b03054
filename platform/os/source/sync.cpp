#include <os/sync.h>

namespace os {

void Event::Set() noexcept
{
    // Notified under the lock, because a waiter may destroy the event as soon as it sees it set.
    const std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
}

void Event::Reset() noexcept
{
    const std::lock_guard lock(mutex_);
    set_ = false;
}

void Event::Wait() noexcept
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
    set_ = !autoReset_;
}

bool Event::WaitFor(uint32_t milliseconds) noexcept
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; }))
        return false;
    set_ = !autoReset_;
    return true;
}

} // namespace os
