/*
 * Provides a spin lock that falls back to sleeping, and an event whose operations return results.
 * An `Event` holds nothing until `Create` has run; before that its other methods give
 * `errNotInitialized`.
 */
#include <vyr/sync.h>

#include <os/thread.h>

namespace vyr {
namespace {

constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kHeld = 1;

/// A holder that takes longer than this has lost its processor, and spinning would only keep it from getting one.
constexpr unsigned kSpinCount = 4000;
constexpr std::uint32_t kPauseMilliseconds = 1;

} // namespace

void sync::SpinLock::Lock() noexcept
{
    for (unsigned attempt = 0; attempt < kSpinCount; ++attempt)
    {
        // The exchange returns the former value, so only the thread that finds the word not held
        // gets the lock.
        if (word_.exchange(kHeld) != kHeld)
            return;
    }
    do
        os::Sleep(kPauseMilliseconds);
    while (word_.exchange(kHeld) == kHeld);
}

void sync::SpinLock::Unlock() noexcept
{
    // Does not check who holds the lock; only the holder may call this.
    word_ = kFree;
}

result_t Event::Create(bool autoReset) noexcept
{
    event_.emplace(autoReset);
    return sOK;
}

result_t Event::Set() noexcept
{
    if (!event_)
        return errNotInitialized;
    event_->Set();
    return sOK;
}

result_t Event::Reset() noexcept
{
    if (!event_)
        return errNotInitialized;
    event_->Reset();
    return sOK;
}

result_t Event::Wait() noexcept
{
    if (!event_)
        return errNotInitialized;
    event_->Wait();
    return sOK;
}

result_t Event::WaitFor(std::uint32_t milliseconds) noexcept
{
    if (!event_)
        return errNotInitialized;
    // Running out of time is `sFalse`, not an error.
    return event_->WaitFor(milliseconds) ? sOK : sFalse;
}

} // namespace vyr
