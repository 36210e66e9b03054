// Threads of this process.
#pragma once

#include <os/error.h>

#include <functional>
#include <thread>

namespace os {

class Thread
{
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { Join(); }

    /// The routine must not throw. It is destroyed on the new thread, or at once when there is none.
    Error Start(std::function<void()> routine);
    /// On the thread itself, where waiting could never end, this lets the thread run out instead.
    void Join() noexcept;
    bool IsJoinable() const noexcept { return thread_.joinable(); }
    bool IsCurrent() const noexcept { return thread_.get_id() == std::this_thread::get_id(); }

private:
    std::thread thread_;
};

void Yield() noexcept;
void Sleep(uint32_t milliseconds) noexcept;

} // namespace os
