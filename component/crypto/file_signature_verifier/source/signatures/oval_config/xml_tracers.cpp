// These lines are named by their component tracers.
#undef VYR_TRACE_LABEL
#define VYR_TRACE_LABEL ""

#include "signatures/oval_config/xml_tracers.h"

#include <vyr/framework.h>

#include <libxml/xmlerror.h>
#include <xmlsec/xmlsec.h>

#include <xmlsec/errors.h>

#include <mutex>

namespace crypto::oval_config_signature {
namespace {

/// Never held across a call into a library, which may report an error at any time.
constinit std::mutex xmlsecTracerMutex;
constinit vyr::TracerHolder xmlsecTracer;

vyr::TracerHolder GetXmlsecTracer()
{
    // The holder is copied under the lock and used after it is released, so a SetTracer on another
    // thread can swap the tracer while a line is still being written through the old one.
    const std::lock_guard lock(xmlsecTracerMutex);
    return xmlsecTracer;
}

const char* OrElse(const char* text, const char* fallback = "unknown") noexcept
{
    return text ? text : fallback;
}

const char* DescribeReason(int reason) noexcept
{
    // The table ends at the maximum or at the first entry without a message, whichever comes
    // first; a reason that is not in it gives an empty text.
    for (xmlSecSize i = 0; i < XMLSEC_ERRORS_MAX_NUMBER && xmlSecErrorsGetMsg(i); ++i)
    {
        if (xmlSecErrorsGetCode(i) == reason)
            return xmlSecErrorsGetMsg(i);
    }
    return "";
}

// Called from C code, which an exception must not unwind through, so whatever tracing throws ends
// in the handler here.
void TraceXmlsecError(const char* file, int line, const char* function, const char* object, const char* subject,
                      int reason, const char* message) noexcept
try
{
    VYR_TRACE_ERROR(GetXmlsecTracer(), OrElse(file)
                                           << "(" << line << ")\t" << OrElse(function) << "\tobject=" << OrElse(object)
                                           << ", subject=" << OrElse(subject) << ", error=" << reason << ":"
                                           << DescribeReason(reason) << "\t" << OrElse(message, "NULL"));
}
catch (...)
{
    vyr::ManageException(vyr::TracerHolder());
}

const char* DescribeLevel(xmlErrorLevel level) noexcept
{
    // Indexed by libxml2's level values, 0 to 3: level 2 gives "error". The bound in the next line
    // must grow with this list.
    constexpr const char* kNames[] = {"", "warning", "error", "fatal"};
    return level <= XML_ERR_FATAL ? kNames[level] : "";
}

void TraceLibxmlError(void* context, xmlError* error) noexcept
try
{
    const auto& tracer = *static_cast<vyr::TracerHolder*>(context);
    VYR_TRACE_ERROR(tracer, OrElse(error->file, "Entity: line ")
                                << error->line << " " << DescribeLevel(error->level) << ": " << error->message);
    for (const char* detail : {error->str1, error->str2, error->str3})
    {
        if (detail)
            VYR_TRACE_ERROR(tracer, detail);
    }
}
catch (...)
{
    vyr::ManageException(vyr::TracerHolder());
}

vyr::ITracer* WithoutComponentName(vyr::ITracer* tracer)
{
    // Without this step a tracer that already adds a component name would have "libxml" put on top
    // of it.
    const auto prefixed = tracer ? vyr::TryQueryInterface<vyr::trace::IPrefixedTracer>(tracer) : nullptr;
    return prefixed ? prefixed->GetTracer() : tracer;
}

} // namespace

XmlsecTracer::XmlsecTracer() noexcept
{
    xmlSecErrorsSetCallback(TraceXmlsecError);
}

XmlsecTracer::~XmlsecTracer()
{
    // The callback goes first, so that later errors reach xmlsec's default handler and not a
    // tracer that is being dropped.
    xmlSecErrorsSetCallback(xmlSecErrorsDefaultCallback);
    SetTracer(nullptr);
}

void XmlsecTracer::SetTracer(vyr::ITracer* tracer)
{
    // Declared before the lock, so it is destroyed after the unlock: the old tracer, swapped into
    // it, is let go without the mutex held.
    vyr::TracerHolder named = vyr::trace::MakeComponentTracer(tracer, "xmlsec");
    const std::lock_guard lock(xmlsecTracerMutex);
    xmlsecTracer.swap(named);
}

LibxmlTracer::LibxmlTracer(vyr::ITracer* tracer)
    : tracer_(vyr::trace::MakeComponentTracer(WithoutComponentName(tracer), "libxml"))
{
    // libxml2 keeps this address, so the object must stay where it is until its destructor has
    // run.
    xmlSetStructuredErrorFunc(&tracer_, TraceLibxmlError);
}

LibxmlTracer::~LibxmlTracer()
{
    // Runs before `tracer_` is destroyed. The handler is a per-thread setting, so the object has
    // to die on the thread that made it.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

} // namespace crypto::oval_config_signature
