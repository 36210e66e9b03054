// Loading `quenta`, the library that carries OpenSSL, and finding its functions.
// Every failure is a std::runtime_error whose message starts with "Quenta-loader: ".
#pragma once

#include <atomic>

namespace crypto::cryptolib {

/// Null until the function's address has been resolved; never cleared.
using QuentaSlot = std::atomic<void*>;

/// The module's start-up action: loads the library now rather than on first use.
void PreloadQuenta();

bool IsQuentaLoaded() noexcept;

inline void* LoadQuentaSlot(const QuentaSlot& slot) noexcept
{
    return slot.load(std::memory_order_acquire);
}

/// Stores the function's address in `slot` and returns it; never null.
void* ResolveQuentaSymbol(const char* name, QuentaSlot& slot);

/// The same, but any failure gives null and leaves the slot alone.
void* TryResolveQuentaSymbol(const char* name, QuentaSlot& slot) noexcept;

} // namespace crypto::cryptolib
