#include <host/service_locator.h>

// A service is released outside the lock, because its destructor may ask for another.
namespace host {

void ServiceLocator::Register(vyr::iid_t iid, Service service)
{
    const std::lock_guard lock(mutex_);
    std::swap(services_[iid], service);
}

void ServiceLocator::Clear()
{
    std::map<vyr::iid_t, Service> released;
    const std::lock_guard lock(mutex_);
    released.swap(services_);
}

vyr::result_t ServiceLocator::GetInterface(vyr::iid_t iid, std::uint32_t /*serviceKey*/, void** out)
{
    if (iid == vyr::IServiceLocator::kIid)
        return QueryInterface(iid, out);

    const std::lock_guard lock(mutex_);
    const auto found = services_.find(iid);
    if (found == services_.end() || !found->second.owner)
        return vyr::errInterfaceNotSupported;
    found->second.owner->AddRef();
    *out = found->second.pointer;
    return vyr::sOK;
}

} // namespace host
