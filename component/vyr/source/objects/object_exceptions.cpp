// The exceptions of refused services, failed queries and failed creations.
#include <vyr/create_instance.h>
#include <vyr/query_interface.h>
#include <vyr/service_locator.h>
#include <vyr/typed_value.h>

namespace vyr {

using types::typed_value_t;

// Keeps the interface, the service key and the result as typed properties beside a fixed message,
// so a handler can read them without parsing text.
GetInterfaceException::GetInterfaceException(SourceLocation location, iid_t iid, std::uint32_t serviceKey,
                                             result_t result)
    : exception(location, "Can't get interface")
{
    SetProperty(kIidProperty, typed_value_t(iid));
    SetProperty(kServiceKeyProperty, typed_value_t(serviceKey));
    SetProperty(kResultProperty, typed_value_t(result));
}

// Carries the interface id alone; there is no result code to tell why the query was refused.
BadQueryInterfaceException::BadQueryInterfaceException(SourceLocation location, iid_t iid)
    : exception(location, "Can't query interface")
{
    SetProperty(kIidProperty, typed_value_t(iid));
}

// Records which class was asked for and the result with which its creation failed.
CreateInstanceException::CreateInstanceException(SourceLocation location, clsid_t id, result_t result)
    : exception(location, "Can't create object")
{
    SetProperty(kClsidProperty, typed_value_t(id));
    SetProperty(kResultProperty, typed_value_t(result));
}

} // namespace vyr
