#include <vyr/implements.h>

#include <vyr/exception.h>

#include <array>

namespace vyr {
namespace {

// Every object of the module is counted when it is made and when it ends, on whatever thread. One shared word would
// be written by every thread for every object and bounce between their caches, so each thread counts on a line of its
// own. A thread's counts only grow, which lets Count read them without stopping anyone.
/// More than the threads that verify at once. Threads beyond these share lines, which costs speed but no count.
constexpr std::size_t kCounterSlots = 64;
/// The cache line of common 64-bit processors; where lines are longer, neighbouring slots cost speed but no count.
constexpr std::size_t kCacheLineSize = 64;

struct alignas(kCacheLineSize) CounterSlot
{
    std::atomic<std::uint64_t> made{0};
    std::atomic<std::uint64_t> ended{0};
};

constinit std::array<CounterSlot, kCounterSlots> counterSlots;
constinit std::atomic<std::size_t> nextCounterSlot{0};
constinit thread_local CounterSlot* threadCounterSlot = nullptr;

CounterSlot& ThreadCounterSlot() noexcept
{
    if (!threadCounterSlot)
        threadCounterSlot = &counterSlots[nextCounterSlot.fetch_add(1, std::memory_order_relaxed) % kCounterSlots];
    return *threadCounterSlot;
}

} // namespace

void ModuleObjectCounter::Increment() noexcept
{
    ThreadCounterSlot().made.fetch_add(1);
}

void ModuleObjectCounter::Decrement() noexcept
{
    ThreadCounterSlot().ended.fetch_add(1);
}

std::uint32_t ModuleObjectCounter::Count() noexcept
{
    // The ends are all read before the beginnings. Every count only grows, so the ends read are at most those of the
    // moment the last of them was read, and the beginnings at least those of that moment: the difference is never
    // below the objects alive then, and is zero only if there was none.
    std::uint64_t ended = 0;
    for (const CounterSlot& slot : counterSlots)
        ended += slot.ended.load();
    std::uint64_t made = 0;
    for (const CounterSlot& slot : counterSlots)
        made += slot.made.load();
    return static_cast<std::uint32_t>(made - ended);
}

void detail::CheckFinalConstruct(result_t result)
{
    if (FAILED(result))
        throw SystemException(VYR_HERE, result, u"FinalConstruct returns error");
}

} // namespace vyr
