#include <vyr/implements.h>

#include <vyr/exception.h>

namespace vyr {
namespace {

constinit std::atomic<std::uint32_t> liveObjects{0};

} // namespace

std::uint32_t ModuleObjectCounter::Increment() noexcept
{
    return ++liveObjects;
}

std::uint32_t ModuleObjectCounter::Decrement() noexcept
{
    return --liveObjects;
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
