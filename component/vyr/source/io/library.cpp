#include <vyr/library.h>

#include <vyr/native_file.h>

#include <memory>

namespace vyr::dll {

os::Error LibraryHolder::Load(u16string_view path)
{
    std::string nativePath;
    if (FAILED(ToNativePath(path, nativePath)))
        return os::Error::InvalidName;

    auto library = std::make_unique<os::Library>();
    const os::Error error = library->Load(nativePath);
    if (error == os::Error::None)
        delete library_.exchange(library.release());
    return error;
}

os::Error LibraryHolder::GetProcAddress(const char* name, void*& address) const noexcept
{
    const os::Library* const library = Get();
    if (!library)
        return os::Error::ModuleNotFound;
    void* const found = library->Find(name);
    if (!found)
        return static_cast<os::Error>(os::LastError());
    address = found;
    return os::Error::None;
}

} // namespace vyr::dll
