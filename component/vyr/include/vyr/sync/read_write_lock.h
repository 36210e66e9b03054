// A reader/writer lock that prefers writers, which std::shared_mutex does not promise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vyr::sync {

/// Once a writer waits, new readers queue behind it. A release hands the lock to one waiting writer, or else to all
/// waiting readers at once. It is not recursive.
class ReadWriteLock
{
public:
    void LockShared();
    void LockExclusive();
    /// Serves both kinds of holder.
    void Unlock() noexcept;

private:
    static constexpr std::int32_t kFree = 0;
    static constexpr std::int32_t kHeldByWriter = -1;

    std::mutex guard_;
    std::condition_variable readersAdmitted_;
    std::condition_variable writerAdmitted_;
    /// When positive, the number of readers that hold the lock.
    std::int32_t state_ = kFree;
    std::int32_t waitingReaders_ = 0;
    std::int32_t waitingWriters_ = 0;
    /// Counts the hand-overs to readers: each admits all who waited at that moment.
    std::uint64_t readerAdmissions_ = 0;
    /// The lock was handed to a writer that has not woken yet.
    bool writerHandOver_ = false;
};

template <void (ReadWriteLock::*Acquire)()>
class [[nodiscard]] ReadWriteLockGuard
{
public:
    explicit ReadWriteLockGuard(ReadWriteLock& lock) : lock_(lock) { (lock_.*Acquire)(); }
    ~ReadWriteLockGuard() { lock_.Unlock(); }
    ReadWriteLockGuard(const ReadWriteLockGuard&) = delete;
    ReadWriteLockGuard& operator=(const ReadWriteLockGuard&) = delete;

private:
    ReadWriteLock& lock_;
};

using SharedLockGuard = ReadWriteLockGuard<&ReadWriteLock::LockShared>;
using ExclusiveLockGuard = ReadWriteLockGuard<&ReadWriteLock::LockExclusive>;

} // namespace vyr::sync
