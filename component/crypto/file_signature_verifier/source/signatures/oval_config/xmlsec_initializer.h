// The process-wide state of libxml2 and xmlsec, which is up for as long as a verifier needs it.
#pragma once

#include <vyr/tracer.h>

namespace crypto::oval_config_signature {

/// One user of that state. The first brings it up, or throws; the last takes every callback out of the libraries,
/// which may outlive the module.
class XmlsecInitializer
{
public:
    explicit XmlsecInitializer(vyr::ITracer* tracer);
    ~XmlsecInitializer();
    XmlsecInitializer(const XmlsecInitializer&) = delete;
    XmlsecInitializer& operator=(const XmlsecInitializer&) = delete;
};

} // namespace crypto::oval_config_signature
