/*
 * Runs the spin lock, the event and the thread wrapper on real threads. The shared counters are
 * plain integers, so each is read only once the other thread has been joined or its owner
 * destroyed.
 */
#include <vyr/sync.h>
#include <vyr/thread.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vyr {
namespace {

TEST(Sync, ASpinLockAdmitsOneThreadAtATime)
{
    std::atomic<std::uint32_t> word = 0;
    int total = 0;
    const auto add = [&] {
        // Each thread has its own lock object, so exclusion must come from the shared word.
        // Unguarded increments could get lost and leave less than 20,000.
        sync::SpinLock lock(word);
        for (int round = 0; round < 10'000; ++round)
        {
            const sync::SpinLockGuard guard(lock);
            ++total;
        }
    };
    std::thread other(add);
    add();
    other.join();
    EXPECT_EQ(total, 20'000);
}

TEST(Sync, OnlyAnAutoResetEventIsUsedUpByAWait)
{
    for (const bool autoReset : {false, true})
    {
        Event event;
        EXPECT_EQ(event.Set(), errNotInitialized);
        event.Create(autoReset);
        std::thread setter([&] { event.Set(); });
        EXPECT_EQ(event.Wait(), sOK);
        setter.join();
        // The wait above used up the single Set of an auto-reset event.
        EXPECT_EQ(event.WaitFor(0), autoReset ? sFalse : sOK);
    }
}

TEST(Thread, EndsWithItsOwnerAndDropsItsTask)
{
    const auto runs = std::make_shared<int>(0);
    Event proceed(/*autoReset=*/false);
    {
        Thread thread;
        ASSERT_EQ(thread.Start([&proceed, runs] {
            proceed.Wait();
            ++*runs;
        }),
                  sOK);
        EXPECT_EQ(thread.Start([runs] { ++*runs; }), errInvalidArgument);
        // The refused second Start came while the first task was surely still held here. Without
        // this Set the task could never finish.
        proceed.Set();
    }
    EXPECT_EQ(*runs, 1);
    EXPECT_EQ(runs.use_count(), 1);
}

} // namespace
} // namespace vyr
