#include <vyr/sync/read_write_lock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace vyr::sync {
namespace {

TEST(ReadWriteLock, ReadersShareItAndWritersHaveItAlone)
{
    constexpr int kPairs = 3;
    constexpr int kRounds = 2000;
    ReadWriteLock lock;
    std::latch allReading(kPairs);
    int first = 0;
    int second = 0;
    {
        std::vector<std::jthread> threads;
        for (int pair = 0; pair < kPairs; ++pair)
        {
            threads.emplace_back([&] {
                {
                    const SharedLockGuard guard(lock);
                    allReading.arrive_and_wait();
                }
                for (int i = 0; i < kRounds; ++i)
                {
                    const SharedLockGuard guard(lock);
                    EXPECT_EQ(first, second);
                }
            });
            threads.emplace_back([&] {
                allReading.wait();
                for (int i = 0; i < kRounds; ++i)
                {
                    const ExclusiveLockGuard guard(lock);
                    second = ++first;
                }
            });
        }
    }
    EXPECT_EQ(second, kPairs * kRounds);
}

TEST(ReadWriteLock, OverlappingReadersCannotStarveAWriter)
{
    // Each reader stays until the next one is inside, so the lock falls free only when a newcomer is held back.
    // The time limit then lets the last one go; were readers preferred, this test would never end.
    ReadWriteLock lock;
    std::atomic<int> entries = 0;
    const auto read = [&](const std::stop_token& stop) {
        while (!stop.stop_requested())
        {
            const SharedLockGuard guard(lock);
            const int own = ++entries;
            for (int waited = 0; waited < 200 && entries == own && !stop.stop_requested(); ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const std::jthread readers[] = {std::jthread(read), std::jthread(read)};
    while (entries < 2)
        std::this_thread::yield();

    const ExclusiveLockGuard guard(lock);
    const int seen = entries;
    std::this_thread::yield();
    EXPECT_EQ(entries, seen);
}

} // namespace
} // namespace vyr::sync
