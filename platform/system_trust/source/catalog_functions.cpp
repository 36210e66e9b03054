// The exported functions over catalogues.
#include "catalog_hash.h"
#include "configuration.h"

#include <system_trust/catalog.h>

#include <algorithm>
#include <utility>

namespace system_trust {

struct CatalogAdmin
{
    const EVP_MD* algorithm;
};

/// One of the catalogues that a search found.
struct Catalog
{
    std::vector<std::string> found;
    size_t index = 0;
};

namespace {

bool CalculateHash(const EVP_MD* algorithm, FileHandle file, uint32_t* hashSize, uint8_t* hash)
{
    Require(file != nullptr);
    if (ReserveOutput(hash, hashSize, static_cast<size_t>(EVP_MD_get_size(algorithm))))
    {
        const Bytes digest = HashForCatalog(*file, algorithm);
        std::copy(digest.begin(), digest.end(), hash);
    }
    return true;
}

} // namespace

bool CryptCATAdminAcquireContext(CatalogAdmin** admin, const Guid* subsystem, uint32_t flags)
{
    return CryptCATAdminAcquireContext2(admin, subsystem, nullptr, nullptr, flags);
}

bool CryptCATAdminAcquireContext2(CatalogAdmin** admin, const Guid*, const char16_t* hashAlgorithm, const void*,
                                  uint32_t)
{
    return Call([&] {
        Require(admin != nullptr);
        const std::u16string_view name = hashAlgorithm ? hashAlgorithm : kCatalogHashSha1;
        Require(name == kCatalogHashSha1 || name == kCatalogHashSha256, kErrorBadAlgorithm);
        *admin = new CatalogAdmin{name == kCatalogHashSha1 ? EVP_sha1() : EVP_sha256()};
        return true;
    });
}

bool CryptCATAdminReleaseContext(CatalogAdmin* admin, uint32_t)
{
    delete admin;
    return true;
}

bool CryptCATAdminCalcHashFromFileHandle(FileHandle file, uint32_t* hashSize, uint8_t* hash, uint32_t)
{
    return Call([&] { return CalculateHash(EVP_sha1(), file, hashSize, hash); });
}

bool CryptCATAdminCalcHashFromFileHandle2(CatalogAdmin* admin, FileHandle file, uint32_t* hashSize, uint8_t* hash,
                                          uint32_t)
{
    return Call([&] {
        Require(admin != nullptr);
        return CalculateHash(admin->algorithm, file, hashSize, hash);
    });
}

Catalog* CryptCATAdminEnumCatalogFromHash(CatalogAdmin* admin, const uint8_t* hash, uint32_t hashSize, uint32_t,
                                          Catalog** previous)
{
    std::unique_ptr<Catalog> catalog(previous ? std::exchange(*previous, nullptr) : nullptr);
    return Call([&] {
        Require(admin && hash);
        if (catalog)
            ++catalog->index;
        else
            catalog = std::make_unique<Catalog>(Catalog{CurrentConfiguration()->catalogs.Find({hash, hashSize})});
        return catalog->index < catalog->found.size() ? catalog.release() : Fail<Catalog*>(kErrorNotFound);
    });
}

bool CryptCATCatalogInfoFromContext(Catalog* catalog, CatalogInfo* info, uint32_t)
{
    return Call([&] {
        Require(catalog && info);
        const std::u16string path = ToUtf16(catalog->found[catalog->index]);
        Require(path.size() < kMaxCatalogPath, kErrorMoreData);
        std::copy_n(path.c_str(), path.size() + 1, info->path);
        return true;
    });
}

bool CryptCATAdminReleaseCatalogContext(CatalogAdmin*, Catalog* catalog, uint32_t)
{
    delete catalog;
    return true;
}

} // namespace system_trust
