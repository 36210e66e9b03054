// The locator that a component puts between the host and its own objects, so that the services they all use are
// asked of the host only once.
#pragma once

#include <vyr/implements.h>
#include <vyr/service_locator.h>
#include <vyr/trace.h>

#include <array>

namespace vyr {

/// Marks a service that the host need not have.
template <class I>
struct optional_iface
{};

} // namespace vyr

namespace crypto {

using vyr::InterfaceList;

/// Fetches the listed services in their order and keeps them. The first is the host's locator itself.
template <class Locator, class... Services>
class ExtendedServiceProvider
{
    static_assert(std::is_same_v<Locator, vyr::IServiceLocator>);

public:
    /// Throws GetInterfaceException for the first mandatory service that the host refuses.
    explicit ExtendedServiceProvider(vyr::IServiceLocator* host)
        : entries_{Keep<Locator>(host), Fetch(host, std::type_identity<Services>{})...}
    {}

    /// sOK and a referenced interface, sFalse for a service that the host lacked, errNotFound for an unlisted one.
    vyr::result_t Find(vyr::iid_t iid, void** out) const noexcept
    {
        for (const Entry& entry : entries_)
        {
            if (entry.iid != iid)
                continue;
            if (!entry.owner)
                return vyr::sFalse;
            entry.owner->AddRef();
            *out = entry.service;
            return vyr::sOK;
        }
        return vyr::errNotFound;
    }

private:
    struct Entry
    {
        vyr::iid_t iid;
        void* service;
        vyr::intrusive_ptr<vyr::IObject> owner;
    };

    template <class I>
    static Entry Keep(vyr::intrusive_ptr<I> service) noexcept
    {
        return {I::kIid, service.get(), std::move(service)};
    }

    template <class I>
    static Entry Fetch(vyr::IServiceLocator* host, std::type_identity<I>)
    {
        return Keep(vyr::GetInterface<I>(host));
    }

    template <class I>
    static Entry Fetch(vyr::IServiceLocator* host, std::type_identity<vyr::optional_iface<I>>)
    {
        return Keep(vyr::GetOptionalInterface<I>(host));
    }

    std::array<Entry, 1 + sizeof...(Services)> entries_;
};

template <class Provider, class AlwaysForwarded>
class CachingServiceLocator;

/// Answers from `Provider`, and passes every other request on to the host: silently those for the `Forwarded`
/// interfaces, which may change while the component lives. It never changes after construction, so it needs no lock.
template <class Provider, class... Forwarded>
class CachingServiceLocator<Provider, InterfaceList<Forwarded...>> : public vyr::Implements<vyr::IServiceLocator>
{
public:
    static constexpr bool kFailedQueryStoresNull = true;

    explicit CachingServiceLocator(vyr::IServiceLocator* host) : host_(host), provider_(host) {}

    vyr::result_t GetInterface(vyr::iid_t iid, std::uint32_t serviceKey, void** out) override
    {
        using vyr::text::format_hex;

        if (((iid != Forwarded::kIid) && ...))
        {
            const vyr::result_t lookup = provider_.Find(iid, out);
            if (lookup == vyr::sOK)
                return vyr::sOK;
            if (lookup == vyr::sFalse)
                VYR_TRACE_DEBUG(host_.tracer, "Optional interface (iid=" << format_hex(iid) << ", serviceKey="
                                                                         << format_hex(serviceKey) << ") not cached.");
            else
                VYR_TRACE_INFO(host_.tracer, "Unexpected interface (iid="
                                                 << format_hex(iid) << ",  serviceKey=" << format_hex(serviceKey)
                                                 << ") not cached! Error Code: " << format_hex(lookup));
        }
        return host_.locator->GetInterface(iid, serviceKey, out);
    }

private:
    const vyr::ServiceHolder host_;
    const Provider provider_;
};

} // namespace crypto
