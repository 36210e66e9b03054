// The only two functions that the module exports.
#include "module_contents.h"

extern "C" {

[[gnu::visibility("default")]] vyr::CreateObjectFunction vyrCreateObject;
[[gnu::visibility("default")]] vyr::CanUnloadModuleFunction vyrCanUnloadModule;

vyr::result_t vyrCreateObject(vyr::clsid_t classId, const vyr::CreationContext* context, vyr::IObject** out)
{
    return vyr::detail::ModuleCreateObject(crypto::PublicClasses(), crypto::StartUpFailure(), classId, context, out);
}

vyr::result_t vyrCanUnloadModule()
{
    return vyr::detail::ModuleCanUnload();
}

} // extern "C"
