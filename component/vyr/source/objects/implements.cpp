#include <vyr/implements.h>

#include <vyr/exception.h>

#include <atomic>

namespace vyr {
namespace {

/// The module's live objects. Every change is one read-modify-write that yields the new count, so no change is lost
/// between threads and a read that finds 0 finds a module with no object.
constinit std::atomic<std::uint32_t> liveObjects{0};

} // namespace

std::uint32_t ModuleObjectCounter::Increment() noexcept
{
    return liveObjects.fetch_add(1, std::memory_order_acq_rel) + 1;
}

std::uint32_t ModuleObjectCounter::Decrement() noexcept
{
    return liveObjects.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

std::uint32_t ModuleObjectCounter::Count() noexcept
{
    return liveObjects.load(std::memory_order_acquire);
}

void detail::CheckFinalConstruct(result_t result)
{
    if (FAILED(result))
        throw SystemException(VYR_HERE, result, u"FinalConstruct returns error");
}

} // namespace vyr
