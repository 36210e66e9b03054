// Certificate stores: in memory, backed by a folder, or a collection of other stores. All are thread-safe.
#pragma once

#include <system_trust/certificate.h>

namespace system_trust {

struct CertStore;

constexpr uint32_t kStoreProviderMemory = 2;
constexpr uint32_t kStoreProviderSystem = 10; ///< The parameter is the store's name, a terminated UTF-16 text.
constexpr uint32_t kStoreProviderCollection = 11;

constexpr uint32_t kStoreCreateNew = 0x2000;
constexpr uint32_t kStoreReadOnly = 0x8000;
constexpr uint32_t kStoreLocationMask = 0xFF0000;
constexpr uint32_t kStoreCurrentUser = 0x10000;
constexpr uint32_t kStoreLocalMachine = 0x20000;
constexpr uint32_t kStoreLocalMachineGroupPolicy = 0x80000;
constexpr uint32_t kStoreLocalMachineEnterprise = 0x90000;

/// A system store whose folder does not exist is not made: `kErrorFileNotFound`.
SYSTEM_TRUST_API CertStore* CertOpenStore(uint32_t provider, uint32_t encodingType, uintptr_t cryptoProvider,
                                          uint32_t flags, const void* parameter);

/// Contexts taken from the store, and collections that hold it, stay usable.
SYSTEM_TRUST_API bool CertCloseStore(CertStore* store, uint32_t flags);

/// Members are searched in the order of their addition. A collection cannot be a member and takes no certificates.
SYSTEM_TRUST_API bool CertAddStoreToCollection(CertStore* collection, CertStore* member, uint32_t updateFlags,
                                               uint32_t priority);

constexpr uint32_t kStoreAddNewer = 6;

/// Fails with `kErrorObjectExists` when the store holds the very same bytes, whatever the disposition: a look-alike
/// must not be able to displace a certificate. `stored` may be null.
SYSTEM_TRUST_API bool CertAddCertificateContextToStore(CertStore* store, const CertContext* context,
                                                       uint32_t disposition, const CertContext** stored);

/// Removes the certificate from the store it was taken from. Frees the context even on failure.
SYSTEM_TRUST_API bool CertDeleteCertificateFromStore(const CertContext* context);

/// Frees `previous`. The end is null with `kErrorObjectNotFound`.
SYSTEM_TRUST_API const CertContext* CertEnumCertificatesInStore(CertStore* store, const CertContext* previous);

constexpr uint32_t kFindBySha1Hash = 0x10000; ///< The one find type; the parameter is a `Blob`.

/// Frees `previous`. No (further) match is null with `kErrorObjectNotFound`.
SYSTEM_TRUST_API const CertContext* CertFindCertificateInStore(CertStore* store, uint32_t encodingType, uint32_t flags,
                                                               uint32_t findType, const void* findParameter,
                                                               const CertContext* previous);

} // namespace system_trust
