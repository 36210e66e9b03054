/*
 * Tests the dispatcher that passes database updates on to subscribers. `events_` and `list_` are
 * two interfaces of one object: tests subscribe through the second, raise events through the
 * first, and compare what each subscriber recorded.
 */
#include "subscriber.h"

#include <gtest/gtest.h>
#include <host/host.h>

#include <future>

namespace crypto::cdb2 {
namespace {

class DatabaseEventsTest : public testing::Test
{
protected:
    // `Release` returns the count that is left, so the pair reads the count without changing it.
    static std::uint32_t References(Subscriber& subscriber)
    {
        subscriber.AddRef();
        return subscriber.Release();
    }

    host::Host host_;
    vyr::intrusive_ptr<IEvents> events_ = host_.Create<IEvents>(kEventsDispatcherClassId);
    vyr::intrusive_ptr<IEventsSubscription> list_ = vyr::QueryInterfaceOrThrow<IEventsSubscription>(events_);
    vyr::intrusive_ptr<Subscriber> first_ = vyr::MakeObject<Subscriber>();
    vyr::intrusive_ptr<Subscriber> second_ = vyr::MakeObject<Subscriber>();
};

TEST_F(DatabaseEventsTest, EachSubscriptionIsCalledAndReleasedOnce)
{
    EXPECT_EQ(list_->Unsubscribe(first_.get()), vyr::errNotFound);
    EXPECT_EQ(list_->Subscribe(nullptr), vyr::errInvalidArgument);
    list_->Subscribe(first_.get());
    list_->Subscribe(first_.get());
    events_->OnRootCertificatesDatabaseUpdated(1);
    // Removes one of the two equal subscriptions, so the next event arrives once.
    EXPECT_EQ(list_->Unsubscribe(first_.get()), vyr::sOK);
    events_->OnCertificateReputationsDatabaseUpdated(2);
    EXPECT_EQ(first_->TakeEvents(), "roots=1;roots=1;reputations=2;");

    events_.reset();
    list_.reset();
    EXPECT_EQ(References(*first_), 1U);
    EXPECT_TRUE(host_.CanUnloadModule());
}

TEST_F(DatabaseEventsTest, TheListMayChangeDuringACallAndOnAnyThread)
{
    list_->Subscribe(first_.get());
    first_->reaction = [&] {
        // Waiting for another thread here would hang if the dispatcher held a lock while calling
        // subscribers.
        EXPECT_EQ(std::async(std::launch::async, [&] { return list_->Unsubscribe(first_.get()); }).get(), vyr::sFalse);
        EXPECT_EQ(list_->Unsubscribe(first_.get()), vyr::sFalse);
        // One reference is the test's own; the other belongs to the subscription, which is kept
        // until the running call returns.
        EXPECT_EQ(References(*first_), 2U);
        // Enough to move the slots.
        for (int count = 0; count < 9; ++count)
            list_->Subscribe(second_.get());
    };
    events_->OnRootCertificatesDatabaseUpdated(1);
    EXPECT_EQ(References(*first_), 1U);
    // Subscribers added during an event don't receive that event, only later ones.
    EXPECT_EQ(second_->TakeEvents(), "");

    events_->OnRootCertificatesDatabaseUpdated(2);
    EXPECT_EQ(first_->TakeEvents(), "roots=1;");
    EXPECT_EQ(second_->TakeEvents().size(), 9 * std::string("roots=2;").size());
}

} // namespace
} // namespace crypto::cdb2
