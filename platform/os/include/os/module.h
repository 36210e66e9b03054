// Shared libraries: loading one, and finding the one that holds an address.
#pragma once

#include <os/error.h>

#include <string>
#include <utility>
#include <vector>

namespace os {

class Library
{
public:
    Library() = default;
    Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Library& operator=(Library&& other) noexcept;
    ~Library() { Unload(); }

    /// A path without a directory means the current directory, never the loader's search path.
    Error Load(const std::string& path, std::string* reason = nullptr);
    void Unload() noexcept;
    /// Leaves the library loaded for as long as the process runs.
    void Abandon() noexcept { handle_ = nullptr; }
    bool IsLoaded() const noexcept { return handle_ != nullptr; }

    /// Looks in the library and in those it depends on. Null, with the last error set, when it is not there.
    void* Find(const char* name) const noexcept;

private:
    void* handle_ = nullptr;
};

struct ModuleInfo
{
    std::string path; ///< Absolute.
    uintptr_t base = 0;
    size_t size = 0;
    std::vector<uint8_t> buildId; ///< Empty when the module was linked without one.
};

/// The program or library whose image holds `address`.
Error FindModule(const void* address, ModuleInfo& module);
bool IsLibraryLoaded(const std::string& path) noexcept;

} // namespace os
