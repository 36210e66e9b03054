// Hashing a file as catalogues do, and finding the configured catalogue that lists a hash. Finding one says nothing
// about its signature: the caller verifies that.
#pragma once

#include <system_trust/types.h>

namespace system_trust {

struct CatalogAdmin;
struct Catalog;

constexpr Guid kDriverActionVerify = {0xF750E6C3, 0x38EE, 0x11D1, {0x85, 0xE5, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

constexpr char16_t kCatalogHashSha1[] = u"SHA1";
constexpr char16_t kCatalogHashSha256[] = u"SHA256";

/// The longest path that Linux resolves, with its terminating NUL.
constexpr size_t kMaxCatalogPath = 4096;

struct CatalogInfo
{
    uint32_t size = sizeof(CatalogInfo);
    char16_t path[kMaxCatalogPath] = {};
};

SYSTEM_TRUST_API bool CryptCATAdminAcquireContext(CatalogAdmin** admin, const Guid* subsystem, uint32_t flags);

/// A null `hashAlgorithm` is SHA-1.
SYSTEM_TRUST_API bool CryptCATAdminAcquireContext2(CatalogAdmin** admin, const Guid* subsystem,
                                                   const char16_t* hashAlgorithm, const void* strongHashPolicy,
                                                   uint32_t flags);
SYSTEM_TRUST_API bool CryptCATAdminReleaseContext(CatalogAdmin* admin, uint32_t flags);

/// The Authenticode hash of a PE image, the plain hash of any other file; SHA-1. `hashSize` gives the buffer's size
/// and receives the digest's.
SYSTEM_TRUST_API bool CryptCATAdminCalcHashFromFileHandle(FileHandle file, uint32_t* hashSize, uint8_t* hash,
                                                          uint32_t flags);

/// The same with the algorithm of `admin`.
SYSTEM_TRUST_API bool CryptCATAdminCalcHashFromFileHandle2(CatalogAdmin* admin, FileHandle file, uint32_t* hashSize,
                                                           uint8_t* hash, uint32_t flags);

/// Whether a configured catalogue lists a file by a digest of `hashAlgorithm` (named as for
/// CryptCATAdminAcquireContext2). A digest that none lists can find no catalogue, so a caller need not take it, which
/// spares a read of the whole file; on a system without this function every digest may be listed. The calculations
/// above also take, on the same read, the other digests that catalogues list, and keep them for the caller's next
/// call on the same file.
SYSTEM_TRUST_API bool SystemTrustCatalogsListHashes(const char16_t* hashAlgorithm, bool* listed);

/// The first catalogue that lists the hash, or the one after `*previous`, which is released and cleared. The end is
/// null with `kErrorNotFound`.
SYSTEM_TRUST_API Catalog* CryptCATAdminEnumCatalogFromHash(CatalogAdmin* admin, const uint8_t* hash, uint32_t hashSize,
                                                           uint32_t flags, Catalog** previous);
SYSTEM_TRUST_API bool CryptCATCatalogInfoFromContext(Catalog* catalog, CatalogInfo* info, uint32_t flags);
SYSTEM_TRUST_API bool CryptCATAdminReleaseCatalogContext(CatalogAdmin* admin, Catalog* catalog, uint32_t flags);

} // namespace system_trust
