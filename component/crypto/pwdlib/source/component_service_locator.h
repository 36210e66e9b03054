// The locator of the library's objects: the host's, except that it answers with the "pwdlib" tracer.
#pragma once

#include <vyr/service_locator.h>

namespace crypto::pwdlib {

struct IComponentServiceLocator : vyr::IServiceLocator
{
    static constexpr vyr::iid_t kIid = 0xCF5B93EA;

    /// Adds no reference; null when there is none.
    virtual vyr::IServiceLocator* GetHostLocator() = 0;
};

vyr::intrusive_ptr<vyr::IServiceLocator> CreateComponentServiceLocator(vyr::IServiceLocator* hostLocator,
                                                                       const vyr::TracerHolder& hostTracer);

} // namespace crypto::pwdlib
