// Fills function pointers from one of the system's libraries, which then stays loaded.
#pragma once

#include <system_trust/locator.h>

namespace crypto::crypto_provider::winapi {

class LibraryBinding
{
public:
    explicit LibraryBinding(std::string_view name) noexcept
    {
        try
        {
            complete_ = system_trust::LoadSystemLibrary(name, library_) == os::Error::None;
        }
        catch (const std::bad_alloc&)
        {
            os::SetLastError(static_cast<uint32_t>(os::Error::OutOfMemory));
        }
    }

    template <class Function>
    void Find(const char* name, Function*& function) const noexcept
    {
        function = complete_ ? reinterpret_cast<Function*>(library_.Find(name)) : nullptr;
    }

    template <class Function>
    void Require(const char* name, Function*& function) noexcept
    {
        Find(name, function);
        complete_ = function != nullptr;
    }

    /// The library and every required function were found; otherwise os::LastError tells why not.
    bool IsComplete() const noexcept { return complete_; }

private:
    os::Library library_;
    bool complete_ = false;
};

} // namespace crypto::crypto_provider::winapi
