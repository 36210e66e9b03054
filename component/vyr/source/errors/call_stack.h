// The return addresses at the place where an exception was made.
#pragma once

#include <vyr/format.h>
#include <vyr/vector.h>

namespace vyr::detail {

struct ModuleInfo
{
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    string_t name;
    /// The ELF build id, by which a debugger finds the symbols.
    string_t debugId;
};

class CallStack
{
public:
    /// Looks the modules up at once: one may be unloaded before the stack is printed.
    static CallStack Capture();

    /// One line for each frame.
    void Write(TextStream& stream) const;

private:
    const ModuleInfo* FindModule(std::uint64_t address) const noexcept;
    void AddModuleOf(const void* address);

    vector_t<std::uint64_t> frames_;
    vector_t<ModuleInfo> modules_;
};

} // namespace vyr::detail
