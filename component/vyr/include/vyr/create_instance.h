// Creation of an object inside the module from a service locator, with a failure reported to the host's tracer.
#pragma once

#include <vyr/implements.h>
#include <vyr/manage_exception.h>
#include <vyr/service_locator.h>

namespace vyr {

/// Becomes the code of the failed construction at an interface.
class CreateInstanceException : public exception
{
public:
    CreateInstanceException(SourceLocation location, clsid_t id, result_t result);
};

/// Constructs `T(locator, args...)`. An exception is traced and its code returned; `*out` is written on success.
template <class T, class I, class... Args>
result_t TryCreateInstance(IServiceLocator* locator, I** out, Args&&... args) noexcept
try
{
    *out = MakeObject<T, I>(locator, std::forward<Args>(args)...).detach();
    return sOK;
}
catch (...)
{
    return ManageException(locator, "Exception during object construction: ");
}

/// The same, but throws CreateInstanceException on failure.
template <class T, class I, class... Args>
intrusive_ptr<I> CreateInstance(IServiceLocator* locator, Args&&... args)
{
    intrusive_ptr<I> object;
    const result_t result = TryCreateInstance<T>(locator, object.put(), std::forward<Args>(args)...);
    if (FAILED(result))
        throw CreateInstanceException(VYR_HERE, I::kIid, result);
    return object;
}

} // namespace vyr
