// The owner of a shared library that one thread loads and any thread uses.
#pragma once

#include <os/module.h>
#include <vyr/range.h>

#include <atomic>

namespace vyr::dll {

/// Failures are the platform's own error numbers, not result codes.
class LibraryHolder
{
public:
    LibraryHolder() = default;
    LibraryHolder(const LibraryHolder&) = delete;
    LibraryHolder& operator=(const LibraryHolder&) = delete;
    ~LibraryHolder() { Reset(); }

    /// A failure keeps what was held. A bare name means the current directory, never the search path.
    os::Error Load(u16string_view path);
    void Reset() noexcept { delete library_.exchange(nullptr); }

    /// Null while nothing is loaded.
    const os::Library* Get() const noexcept { return library_.load(std::memory_order_acquire); }
    os::Error GetProcAddress(const char* name, void*& address) const noexcept;

private:
    std::atomic<const os::Library*> library_ = nullptr;
};

} // namespace vyr::dll
