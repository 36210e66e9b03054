/*
 * Loads the library on first need: a stub with an empty slot reaches ResolveSymbol, which loads
 * the library if necessary and fills the slot for later calls.
 */
#include "quenta_loader.h"

#include "loader_failure.h"
#include "quenta_config.h"

#include <vyr/path.h>

namespace crypto::cryptolib {

QuentaLoader& QuentaLoader::Instance()
{
    static QuentaLoader loader;
    return loader;
}

void QuentaLoader::EnsureLoaded()
{
    const std::lock_guard guard(lock_);
    // Another thread may have finished loading while this one waited for the lock.
    if (!IsLoaded())
        Load();
}

void QuentaLoader::Load()
{
    vyr::u16string_t modulePath;
    // `this` is a static object inside the module, so its address identifies this module, not the
    // host executable.
    if (vyr::FAILED(vyr::filesystem::GetModuleFilePath(this, modulePath)))
        RaiseLoaderFailure("Can't get quenta module path");
    const vyr::u16string_t path = FindQuentaLibrary(modulePath);
    if (const os::Error error = library_.Load(path); error != os::Error::None)
        RaiseLoaderFailure("Can't load quenta module: '", PathText(path), "'. Error: system result code: ", error);
}

void* QuentaLoader::ResolveSymbol(const char* name, QuentaSlot& slot, bool optional)
{
    if (!IsLoaded())
        EnsureLoaded();

    void* address = nullptr;
    // The slot is filled only on success, so a failed name is looked up again.
    if (const os::Error error = library_.GetProcAddress(name, address); error == os::Error::None)
        slot.exchange(address);
    else if (!optional)
        RaiseLoaderFailure("Can't resolve address of '", name, "': system result code: ", error);
    return address;
}

bool IsQuentaLoaded() noexcept
{
    return QuentaLoader::Instance().IsLoaded();
}

void* ResolveQuentaSymbol(const char* name, QuentaSlot& slot)
{
    return QuentaLoader::Instance().ResolveSymbol(name, slot, false);
}

// Null can also mean that loading failed: `optional` excuses only a missing name, and the catch
// absorbs the loader's exceptions.
void* TryResolveQuentaSymbol(const char* name, QuentaSlot& slot) noexcept
try
{
    return QuentaLoader::Instance().ResolveSymbol(name, slot, true);
}
catch (const std::exception&)
{
    return nullptr;
}

} // namespace crypto::cryptolib
