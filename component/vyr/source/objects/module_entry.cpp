/*
 * Serves object creation from a module's class table and tells whether the module may be unloaded.
 * An exception from a start-up action is kept as a pointer, because it must not leave a noexcept
 * function, and `ModuleCreateObject` raises it again to turn it into a result.
 */
#include <vyr/module_entry.h>

#include <vyr/implements.h>
#include <vyr/manage_exception.h>

namespace vyr::detail {

std::exception_ptr RunStartUpActions(std::initializer_list<StartUpAction> actions) noexcept
try
{
    for (const StartUpAction action : actions)
        action();
    return nullptr;
}
catch (...)
{
    return std::current_exception();
}

ClassFactory FindClassFactory(ClassTable classes, clsid_t classId) noexcept
{
    for (const ClassEntry& entry : classes)
    {
        if (entry.classId == classId)
            return entry.factory;
    }
    return nullptr;
}

result_t ModuleCreateObject(ClassTable classes, const std::exception_ptr& startUpFailure, clsid_t classId,
                            const CreationContext* context, IObject** out) noexcept
try
{
    // After a failed start-up each creation request reports that failure, even for an unknown
    // class.
    if (startUpFailure)
        std::rethrow_exception(startUpFailure);

    // The class is looked up before the arguments are checked, so an unknown class with a null
    // `out` gives `errClassNotFound`.
    const ClassFactory factory = FindClassFactory(classes, classId);
    if (!factory)
        return errClassNotFound;
    if (!context || !out)
        return errInvalidArgument;

    *out = factory(*context).detach();
    return sOK;
}
catch (...)
{
    return ManageException(context ? context->locator : nullptr);
}

result_t ModuleCanUnload() noexcept
{
    return ModuleObjectCounter::Count() == 0 ? sOK : sFalse;
}

} // namespace vyr::detail
