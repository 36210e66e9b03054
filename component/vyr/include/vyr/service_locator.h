// The host's service locator, through which objects obtain every service they use.
#pragma once

#include <vyr/allocator.h>
#include <vyr/exception.h>
#include <vyr/tracer.h>

namespace vyr {

struct IServiceLocator : IObject
{
    static constexpr iid_t kIid = 0x84B5BC07;

    /// On success `*out` is the referenced interface `iid`, or null. The key selects among services of one interface.
    virtual result_t GetInterface(iid_t iid, std::uint32_t serviceKey, void** out) = 0;
};

/// Becomes the host's own failure code at an interface.
class GetInterfaceException : public exception
{
public:
    GetInterfaceException(SourceLocation location, iid_t iid, std::uint32_t serviceKey, result_t result);
};

/// Returns the host's answer unchanged, errInvalidArgument for a null locator.
template <class I>
result_t TryGetInterface(IServiceLocator* locator, std::uint32_t serviceKey, I** out)
{
    void* service = nullptr;
    const result_t result = locator ? locator->GetInterface(I::kIid, serviceKey, &service) : errInvalidArgument;
    *out = static_cast<I*>(service);
    return result;
}

template <class I>
result_t TryGetInterface(IServiceLocator* locator, I** out)
{
    return TryGetInterface(locator, 0, out);
}

/// Throws GetInterfaceException when the host refuses.
template <class I>
intrusive_ptr<I> GetInterface(IServiceLocator* locator, std::uint32_t serviceKey = 0)
{
    intrusive_ptr<I> service;
    if (const result_t result = TryGetInterface(locator, serviceKey, service.put()); FAILED(result))
        throw GetInterfaceException(VYR_HERE, I::kIid, serviceKey, result);
    return service;
}

/// Null when the host refuses.
template <class I>
intrusive_ptr<I> GetOptionalInterface(IServiceLocator* locator, std::uint32_t serviceKey = 0)
{
    intrusive_ptr<I> service;
    if (FAILED(TryGetInterface(locator, serviceKey, service.put())))
        service.reset();
    return service;
}

/// The tracer for reporting a failure; null when the locator is null or has none.
TracerHolder GetTracerNoThrow(IServiceLocator* locator, std::uint32_t serviceKey = 0) noexcept;

/// The three services that most objects keep, taken in this order. Throws GetInterfaceException.
struct ServiceHolder
{
    explicit ServiceHolder(IServiceLocator* hostLocator);

    intrusive_ptr<IAllocator> allocator;
    TracerHolder tracer;
    intrusive_ptr<IServiceLocator> locator;
};

} // namespace vyr
