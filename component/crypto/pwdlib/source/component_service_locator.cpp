#include "component_service_locator.h"

#include <vyr/framework.h>

namespace crypto::pwdlib {

namespace {

class ComponentServiceLocator : public vyr::Implements<IComponentServiceLocator, vyr::IServiceLocator>
{
public:
    ComponentServiceLocator(vyr::IServiceLocator* hostLocator, vyr::TracerHolder tracer)
        : hostLocator_(hostLocator), tracer_(std::move(tracer))
    {}

    vyr::result_t GetInterface(vyr::iid_t iid, uint32_t serviceKey, void** out) override
    {
        if (iid == vyr::ITracer::kIid)
        {
            // A null tracer from the host's object provider is an answer too: the library then traces nothing.
            *out = nullptr;
            return tracer_.GetTracer() ? tracer_.GetTracer()->QueryInterface(iid, out) : vyr::sOK;
        }

        const vyr::result_t result =
            hostLocator_ ? hostLocator_->GetInterface(iid, serviceKey, out) : vyr::errInterfaceNotSupported;
        if (result == vyr::errInterfaceNotSupported)
            *out = nullptr;
        return result;
    }

    vyr::IServiceLocator* GetHostLocator() override { return hostLocator_.get(); }

private:
    vyr::intrusive_ptr<vyr::IServiceLocator> hostLocator_;
    vyr::TracerHolder tracer_;
};

} // namespace

vyr::intrusive_ptr<vyr::IServiceLocator> CreateComponentServiceLocator(vyr::IServiceLocator* hostLocator,
                                                                       const vyr::TracerHolder& hostTracer)
{
    return vyr::MakeObject<ComponentServiceLocator>(hostLocator, vyr::trace::MakeComponentTracer(hostTracer, "pwdlib"));
}

} // namespace crypto::pwdlib
