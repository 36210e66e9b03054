/*
 * Fetches services through a locator: a tracer that may be missing, or an allocator and tracer
 * gathered in one holder.
 */
#include <vyr/service_locator.h>

namespace vyr {

TracerHolder GetTracerNoThrow(IServiceLocator* locator, std::uint32_t serviceKey) noexcept
{
    return GetOptionalInterface<ITracer>(locator, serviceKey);
}

ServiceHolder::ServiceHolder(IServiceLocator* hostLocator)
    : allocator(GetInterface<IAllocator>(hostLocator)), tracer(GetInterface<ITracer>(hostLocator)), locator(hostLocator)
{}

} // namespace vyr
