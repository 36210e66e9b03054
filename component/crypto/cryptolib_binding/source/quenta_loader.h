// The one object that holds the cryptographic library for as long as this module is loaded.
#pragma once

#include <cryptolib_binding/quenta.h>
#include <os/module.h>

#include <mutex>

namespace crypto::cryptolib {

class QuentaLoader
{
public:
    static QuentaLoader& Instance();

    /// After a failure the next call starts again from the configuration file.
    void EnsureLoaded();
    bool IsLoaded() const noexcept { return loaded_.load(std::memory_order_acquire); }

    /// Null only for an `optional` name.
    void* ResolveSymbol(const char* name, QuentaSlot& slot, bool optional);

private:
    QuentaLoader() = default;
    ~QuentaLoader() { loaded_ = false; }

    void Load();

    std::mutex lock_; ///< Serialises loading; once `loaded_` is set, `library_` is only read.
    os::Library library_;
    std::atomic<bool> loaded_ = false;
};

} // namespace crypto::cryptolib
