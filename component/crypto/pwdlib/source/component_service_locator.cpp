#include "component_service_locator.h"

#include <vyr/framework.h>
#include <vyr/object_holders.h>

namespace crypto::pwdlib {

namespace {

class ComponentServiceLocator : public vyr::Implements<IComponentServiceLocator, vyr::IServiceLocator>
{
public:
    ComponentServiceLocator(vyr::IServiceLocator* hostLocator, vyr::TracerHolder tracer)
        : host_{hostLocator, std::move(tracer)}
    {}

    vyr::result_t GetInterface(vyr::iid_t iid, uint32_t serviceKey, void** out) override
    {
        if (iid == vyr::ITracer::kIid)
        {
            // A null tracer from the host's object provider is an answer too: the library then traces nothing.
            *out = nullptr;
            return host_.tracer.GetTracer() ? host_.tracer.GetTracer()->QueryInterface(iid, out) : vyr::sOK;
        }

        const vyr::result_t result =
            host_.object ? host_.object->GetInterface(iid, serviceKey, out) : vyr::errInterfaceNotSupported;
        if (result == vyr::errInterfaceNotSupported)
            *out = nullptr;
        return result;
    }

    vyr::IServiceLocator* GetHostLocator() override { return host_.object.get(); }

private:
    /// The host's locator, which may be null, and the library's own tracer, which answers for the tracer.
    vyr::detail::ObjectHolder<vyr::IServiceLocator> host_;
};

} // namespace

vyr::intrusive_ptr<vyr::IServiceLocator> CreateComponentServiceLocator(vyr::IServiceLocator* hostLocator,
                                                                       const vyr::TracerHolder& hostTracer)
{
    return vyr::MakeObject<ComponentServiceLocator>(hostLocator, vyr::trace::MakeComponentTracer(hostTracer, "pwdlib"));
}

} // namespace crypto::pwdlib
