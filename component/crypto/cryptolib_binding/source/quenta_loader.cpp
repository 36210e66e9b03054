#include "quenta_loader.h"

#include "loader_failure.h"

namespace crypto::cryptolib {

QuentaLoader& QuentaLoader::Instance()
{
    static QuentaLoader loader;
    return loader;
}

void QuentaLoader::EnsureLoaded()
{
    const std::lock_guard guard(lock_);
    if (!IsLoaded())
        Load();
}

void QuentaLoader::Load()
{
    os::ModuleInfo module;
    if (os::FindModule(this, module) != os::Error::None)
        RaiseLoaderFailure("Can't get quenta module path");
    const std::string path = module.path.substr(0, module.path.rfind('/') + 1) + "quenta_1_1.dll";
    if (const os::Error error = library_.Load(path); error != os::Error::None)
        RaiseLoaderFailure("Can't load quenta module: '", path, "'. Error: system result code: ", error);
    loaded_.store(true, std::memory_order_release);
}

void* QuentaLoader::ResolveSymbol(const char* name, QuentaSlot& slot, bool optional)
{
    if (!IsLoaded())
        EnsureLoaded();

    void* const address = library_.Find(name);
    if (address)
        slot.exchange(address);
    else if (!optional)
        RaiseLoaderFailure("Can't resolve address of '", name, "': system result code: ", os::LastError());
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
