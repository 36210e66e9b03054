/*
 * Lets many readers or one writer in, preferring writers. `state_` counts the readers inside or
 * marks a writer, and `guard_` protects all fields. `Unlock` passes ownership straight to those
 * waiting, who return without touching `state_`.
 */
#include <vyr/sync/read_write_lock.h>

#include <utility>

namespace vyr::sync {

void ReadWriteLock::LockShared()
{
    std::unique_lock lock(guard_);
    // A waiting writer holds back new readers, so a stream of them cannot starve it.
    if (state_ != kHeldByWriter && waitingWriters_ == 0)
    {
        ++state_;
        return;
    }
    ++waitingReaders_;
    // A changed number admits the whole batch; spurious wake-ups see the old one.
    readersAdmitted_.wait(lock, [this, seen = readerAdmissions_] { return readerAdmissions_ != seen; });
}

void ReadWriteLock::LockExclusive()
{
    std::unique_lock lock(guard_);
    if (state_ == kFree)
    {
        state_ = kHeldByWriter;
        return;
    }
    ++waitingWriters_;
    // Taking the flag back lets exactly one writer through.
    writerAdmitted_.wait(lock, [this] { return std::exchange(writerHandOver_, false); });
}

void ReadWriteLock::Unlock() noexcept
{
    const std::lock_guard lock(guard_);
    state_ = state_ == kHeldByWriter ? kFree : state_ - 1;
    if (state_ != kFree)
        return;

    // The state is set here for those who wake, so that no newcomer can slip in before them.
    if (waitingWriters_ > 0)
    {
        --waitingWriters_;
        state_ = kHeldByWriter;
        writerHandOver_ = true;
        writerAdmitted_.notify_one();
    }
    else if (waitingReaders_ > 0)
    {
        state_ = std::exchange(waitingReaders_, 0);
        ++readerAdmissions_;
        readersAdmitted_.notify_all();
    }
}

} // namespace vyr::sync
