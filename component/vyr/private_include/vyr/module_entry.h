// What the two exports of a module do, given its classes and its start-up actions.
#pragma once

#include <vyr/creation_args.h>

#include <exception>
#include <initializer_list>

namespace vyr::detail {

struct ClassEntry
{
    clsid_t classId;
    ClassFactory factory;
};

using ClassTable = std::initializer_list<ClassEntry>;
using StartUpAction = void (*)();

/// Runs the actions in order until one throws, and returns its exception. One that left a static initialiser would
/// end the host's process, so the module keeps it and loads all the same.
std::exception_ptr RunStartUpActions(std::initializer_list<StartUpAction> actions) noexcept;

/// Null for an unknown id.
ClassFactory FindClassFactory(ClassTable classes, clsid_t classId) noexcept;

/// A module whose start-up failed creates nothing: every call traces that failure and returns its code.
result_t ModuleCreateObject(ClassTable classes, const std::exception_ptr& startUpFailure, clsid_t classId,
                            const CreationContext* context, IObject** out) noexcept;

result_t ModuleCanUnload() noexcept;

} // namespace vyr::detail
