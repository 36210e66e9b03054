// Turn the error reports of xmlsec and libxml2 into trace lines.
#pragma once

#include <vyr/tracer.h>

namespace crypto::oval_config_signature {

/// While one exists, xmlsec's errors on every thread go to the tracer that was set last.
class XmlsecTracer
{
public:
    XmlsecTracer() noexcept;
    ~XmlsecTracer();
    XmlsecTracer(const XmlsecTracer&) = delete;
    XmlsecTracer& operator=(const XmlsecTracer&) = delete;

    static void SetTracer(vyr::ITracer* tracer);
};

/// While one exists, libxml2's errors on its thread go to its tracer.
class LibxmlTracer
{
public:
    explicit LibxmlTracer(vyr::ITracer* tracer);
    ~LibxmlTracer();
    LibxmlTracer(const LibxmlTracer&) = delete;
    LibxmlTracer& operator=(const LibxmlTracer&) = delete;

private:
    vyr::TracerHolder tracer_;
};

} // namespace crypto::oval_config_signature
