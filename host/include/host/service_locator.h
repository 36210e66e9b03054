// The services that the host offers to the module, by interface id.
#pragma once

#include <vyr/implements.h>
#include <vyr/service_locator.h>

#include <map>
#include <mutex>

namespace host {

/// May be used from any thread. The service key is ignored; an unknown id gives errInterfaceNotSupported.
class ServiceLocator : public vyr::Implements<vyr::IServiceLocator>
{
public:
    /// Replaces an earlier service of that interface; null withdraws it.
    template <class I>
    void Register(std::type_identity_t<vyr::intrusive_ptr<I>> service)
    {
        Register(I::kIid, {service.get(), service});
    }

    /// A registered object of the module holds this locator in turn, so both stay alive until this is called.
    void Clear();

    vyr::result_t GetInterface(vyr::iid_t iid, std::uint32_t serviceKey, void** out) override;

private:
    struct Service
    {
        void* pointer = nullptr;
        vyr::intrusive_ptr<vyr::IObject> owner;
    };

    void Register(vyr::iid_t iid, Service service);

    std::mutex mutex_;
    std::map<vyr::iid_t, Service> services_;
};

} // namespace host
