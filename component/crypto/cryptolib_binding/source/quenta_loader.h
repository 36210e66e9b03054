// The one object that holds the cryptographic library for as long as this module is loaded.
#pragma once

#include <cryptolib_binding/quenta.h>
#include <vyr/library.h>

#include <mutex>

namespace crypto::cryptolib {

class QuentaLoader
{
public:
    static QuentaLoader& Instance();

    /// After a failure the next call starts again from the configuration file.
    void EnsureLoaded();
    bool IsLoaded() const noexcept { return library_.Get() != nullptr; }

    /// Null only for an `optional` name.
    void* ResolveSymbol(const char* name, QuentaSlot& slot, bool optional);

private:
    QuentaLoader() = default;

    void Load();

    std::mutex lock_; ///< Serialises loading only.
    vyr::dll::LibraryHolder library_;
};

} // namespace crypto::cryptolib
