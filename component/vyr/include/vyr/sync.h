// The locks and the event with which objects guard and announce their state.
#pragma once

#include <os/sync.h>
#include <vyr/result.h>

#include <atomic>
#include <optional>

namespace vyr {
namespace sync {

/// The thread that holds it may enter again.
class CriticalSection
{
public:
    void Lock() { mutex_.lock(); }
    void Unlock() noexcept { mutex_.unlock(); }

private:
    os::RecursiveMutex mutex_;
};

/// For short and rare sections. Its word needs no construction, so it serves before any initialiser has run.
/// Not recursive.
class SpinLock
{
public:
    explicit SpinLock(std::atomic<std::uint32_t>& word) noexcept : word_(word) {}

    void Lock() noexcept;
    void Unlock() noexcept;

private:
    std::atomic<std::uint32_t>& word_;
};

} // namespace sync

namespace detail {

template <class Lockable>
class lock_guard
{
public:
    explicit lock_guard(Lockable& lock) : lock_(lock) { lock_.Lock(); }
    ~lock_guard() { lock_.Unlock(); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    Lockable& lock_;
};

} // namespace detail

namespace sync {
using LockGuard = detail::lock_guard<CriticalSection>;
using SpinLockGuard = detail::lock_guard<SpinLock>;
} // namespace sync

/// Any thread may set it and wait on it, once its owner has created it. Until then all give errNotInitialized.
class Event
{
public:
    Event() noexcept = default;
    explicit Event(bool autoReset) noexcept { Create(autoReset); }

    /// Starts not set. An auto-reset event lets one wait through for each time it is set.
    result_t Create(bool autoReset) noexcept;

    result_t Set() noexcept;
    result_t Reset() noexcept;
    result_t Wait() noexcept;
    /// sFalse when the time passed first.
    result_t WaitFor(std::uint32_t milliseconds) noexcept;

private:
    std::optional<os::Event> event_;
};

} // namespace vyr
