#include <vyr/sync.h>

#include <gtest/gtest.h>

#include <thread>

namespace vyr {
namespace {

TEST(Sync, ASpinLockAdmitsOneThreadAtATime)
{
    std::atomic<std::uint32_t> word = 0;
    int total = 0;
    const auto add = [&] {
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
        EXPECT_EQ(event.WaitFor(0), autoReset ? sFalse : sOK);
    }
}

} // namespace
} // namespace vyr
