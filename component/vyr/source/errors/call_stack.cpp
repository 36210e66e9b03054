#include "call_stack.h"

#include <os/module.h>
#include <vyr/import_tables.h>

namespace vyr::detail {
namespace {

/// Every exception takes its stack. This many frames reach from any thrower through the interface calls to the host,
/// cost half a kilobyte, and keep a frame's number to two digits.
constexpr std::size_t kMaxFrames = 62;
/// This function and the constructor of the exception.
constexpr std::size_t kOwnFrames = 2;
constexpr std::uint32_t kIndexWidth = 2;

} // namespace

CallStack CallStack::Capture()
{
    void* addresses[kMaxFrames];
    const std::size_t count = GetNtdllFunctions().RtlCaptureStackBackTrace(kOwnFrames, addresses, kMaxFrames);

    CallStack stack;
    stack.frames_.reserve(count);
    for (const void* address : make_range(addresses, count))
    {
        if (!address)
            continue;
        stack.frames_.push_back(reinterpret_cast<std::uintptr_t>(address));
        if (!stack.FindModule(stack.frames_.back()))
            stack.AddModuleOf(address);
    }
    return stack;
}

void CallStack::Write(TextStream& stream) const
{
    std::size_t index = 0;
    for (const std::uint64_t address : frames_)
    {
        stream << text::dec(index++, kIndexWidth) << "# ";
        if (const ModuleInfo* module = FindModule(address))
            stream << module->name << "!" << module->debugId << "!" << text::hex(address - module->base) << "\n";
        else
            stream << text::hex(address) << "\n";
    }
}

const ModuleInfo* CallStack::FindModule(std::uint64_t address) const noexcept
{
    for (const ModuleInfo& module : modules_)
    {
        if (address - module.base <= module.size)
            return &module;
    }
    return nullptr;
}

void CallStack::AddModuleOf(const void* address)
{
    os::ModuleInfo module;
    if (os::FindModule(address, module) != os::Error::None)
        return;

    const string_view name = string_view(module.path).substr(module.path.rfind('/') + 1);
    modules_.push_back({module.base, module.size, string_t(name), text::BytesToHexString(module.buildId)});
}

} // namespace vyr::detail
