// What threads lock and wait on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace os {

using RecursiveMutex = std::recursive_mutex;

class Event
{
public:
    /// An auto-reset event lets one wait through for each time it is set; the other kind stays set until `Reset`.
    explicit Event(bool autoReset) noexcept : autoReset_(autoReset) {}

    void Set() noexcept;
    void Reset() noexcept;
    void Wait() noexcept;
    /// False when the time passed first.
    bool WaitFor(uint32_t milliseconds) noexcept;

private:
    const bool autoReset_;
    bool set_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

} // namespace os
