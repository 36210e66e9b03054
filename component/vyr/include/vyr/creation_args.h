// The host's creation context as the constructor of a public class sees it.
#pragma once

#include <vyr/module.h>
#include <vyr/service_locator.h>

namespace vyr {
namespace detail {

/// Refers to the context, so it must not outlive the creating call.
class ObjectCreationArgs
{
public:
    ObjectCreationArgs(const CreationContext& context) noexcept : context_(context) {}

    IServiceLocator* GetLocator() const noexcept { return context_.locator; }
    ::storage::IDataStorage* GetDataStorage() const noexcept { return context_.dataStorage; }

    /// Null when the host passed none.
    template <class Settings>
    Settings* GetSettings() const noexcept
    {
        return static_cast<Settings*>(context_.settings);
    }

    /// The object provider's answer, null included. Without a provider the locator is asked, and a refusal throws
    /// GetInterfaceException.
    template <class I>
    intrusive_ptr<I> GetInterface() const
    {
        if (context_.objectProvider)
            return intrusive_ptr<I>::attach(static_cast<I*>(context_.objectProvider->GetInterface(I::kIid, 0)));
        return vyr::GetInterface<I>(context_.locator);
    }

    /// For a service that the class cannot do without: a null answer of the provider or the locator throws
    /// GetInterfaceException too, with errInterfaceNotSupported, so that no object is made that would call through it.
    template <class I>
    intrusive_ptr<I> GetRequiredInterface() const
    {
        intrusive_ptr<I> service = GetInterface<I>();
        if (!service)
            throw GetInterfaceException(VYR_HERE, I::kIid, 0, errInterfaceNotSupported);
        return service;
    }

    TracerHolder GetTracer() const { return GetInterface<ITracer>(); }

private:
    const CreationContext& context_;
};

} // namespace detail

using detail::ObjectCreationArgs;

/// What a component offers to the class table for each public class. It fails only by throwing.
using ClassFactory = intrusive_ptr<IObject> (*)(const ObjectCreationArgs& args);

} // namespace vyr
