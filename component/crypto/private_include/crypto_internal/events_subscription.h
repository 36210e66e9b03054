// The subscriber list of an events dispatcher.
#pragma once

#include <vyr/holders.h>
#include <vyr/implements.h>
#include <vyr/sync.h>
#include <vyr/vector.h>

#include <algorithm>
#include <functional>
#include <new>

namespace crypto {

/// The base of a dispatcher, which answers `Sink` and `Subscription` and passes each event on with Notify.
///
/// The lock is never held while a subscriber is called or released, so a subscriber may subscribe, unsubscribe and
/// fire events from inside its call.
template <class Sink, class Subscription>
class EventsSubscriptionImpl : public vyr::Implements<Sink, Subscription>
{
public:
    vyr::result_t Subscribe(Sink* subscriber) override
    try
    {
        if (!subscriber)
            return vyr::errInvalidArgument;

        const vyr::sync::LockGuard guard(lock_);
        const auto free = std::find_if(slots_.begin(), slots_.end(), std::mem_fn(&SubscriberSlot::IsFree));
        (free != slots_.end() ? *free : slots_.emplace_back()).subscriber = subscriber;
        return vyr::sOK;
    }
    catch (const std::bad_alloc&)
    {
        return vyr::errOutOfMemory;
    }

    vyr::result_t Unsubscribe(Sink* subscriber) override
    {
        if (!subscriber)
            return vyr::errInvalidArgument;

        vyr::intrusive_ptr<Sink> releasedAfterUnlocking;
        const vyr::sync::LockGuard guard(lock_);
        const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const SubscriberSlot& candidate) {
            return candidate.subscriber == subscriber || candidate.pendingRelease == subscriber;
        });
        if (slot == slots_.end())
            return vyr::errNotFound;

        if (slot->busyCount == 0)
            releasedAfterUnlocking = std::move(slot->subscriber);
        else if (slot->subscriber)
            slot->pendingRelease = std::move(slot->subscriber);
        return slot->pendingRelease ? vyr::sFalse : vyr::sOK;
    }

protected:
    ~EventsSubscriptionImpl() = default;

    /// Runs `call(Sink&)` for the subscriber of each slot that exists now, in the order of the slots.
    template <class Call>
    void Notify(const Call& call)
    {
        for (std::size_t index = 0, end = SlotCount(); index < end; ++index)
        {
            if (Sink* const subscriber = BeginCall(index))
            {
                const vyr::scope_guard finish([this, index] { EndCall(index); });
                call(*subscriber);
            }
        }
    }

private:
    struct SubscriberSlot
    {
        vyr::intrusive_ptr<Sink> subscriber;
        /// A subscriber that left while it was being called.
        vyr::intrusive_ptr<Sink> pendingRelease;
        std::uint32_t busyCount = 0;

        bool IsFree() const noexcept { return !subscriber && busyCount == 0; }
    };

    std::size_t SlotCount()
    {
        const vyr::sync::LockGuard guard(lock_);
        return slots_.size();
    }

    Sink* BeginCall(std::size_t index)
    {
        const vyr::sync::LockGuard guard(lock_);
        SubscriberSlot& slot = slots_[index];
        if (slot.subscriber)
            ++slot.busyCount;
        return slot.subscriber.get();
    }

    void EndCall(std::size_t index)
    {
        vyr::intrusive_ptr<Sink> releasedAfterUnlocking;
        const vyr::sync::LockGuard guard(lock_);
        SubscriberSlot& slot = slots_[index];
        if (--slot.busyCount == 0)
            releasedAfterUnlocking = std::move(slot.pendingRelease);
    }

    vyr::sync::CriticalSection lock_;
    /// Slots are reused and never removed, so an index stays valid across a call.
    vyr::vector_t<SubscriberSlot> slots_;
};

} // namespace crypto
