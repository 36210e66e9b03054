// The exported functions over catalogues.
#include "catalog_hash.h"
#include "configuration.h"

#include <os/file.h>
#include <os/filesystem.h>
#include <system_trust/catalog.h>

#include <algorithm>
#include <optional>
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

/// A null name is SHA-1, as for CryptCATAdminAcquireContext2.
const EVP_MD* CatalogAlgorithm(const char16_t* hashAlgorithm)
{
    const std::u16string_view name = hashAlgorithm ? hashAlgorithm : kCatalogHashSha1;
    Require(name == kCatalogHashSha1 || name == kCatalogHashSha256, kErrorBadAlgorithm);
    return name == kCatalogHashSha1 ? EVP_sha1() : EVP_sha256();
}

bool IsListedBy(const EVP_MD* algorithm)
{
    return CurrentConfiguration()->catalogs.ListsDigestsOfSize(static_cast<size_t>(EVP_MD_get_size(algorithm)));
}

/// A digest that the last calculation on this thread took on the same read, for the call that asks for it next. It
/// holds for the file as it was then: it is kept only when a write to the file since must change the file's change
/// time, which a caller cannot set back. A writer that keeps a page of the file dirty in a shared mapping can change
/// it unseen (os::ChangeTimeTellsLaterChanges).
struct KeptDigest
{
    FileHandle file = nullptr;
    os::FileInfo read;
    const EVP_MD* algorithm = nullptr;
    Bytes digest;
};

bool IsSameState(const os::FileInfo& left, const os::FileInfo& right)
{
    return left.identity == right.identity && left.size == right.size && left.changeTime == right.changeTime;
}

thread_local std::optional<KeptDigest> keptDigest;

/// Callers ask for one digest at a time, and for the next one of the same file right after: every other digest that a
/// catalogue lists files by is taken on the same read and kept for that call, so that the file is read once.
Bytes CalculateForCatalogs(const EVP_MD* algorithm, os::File& file)
{
    const uint64_t readFrom = os::ChangeClockNanoseconds();
    os::FileInfo now;
    Require(file.Inspect(now));
    if (std::optional<KeptDigest> kept = std::exchange(keptDigest, std::nullopt);
        kept && kept->file == &file && IsSameState(kept->read, now) && kept->algorithm == algorithm)
        return std::move(kept->digest);

    std::vector<const EVP_MD*> algorithms{algorithm};
    for (const EVP_MD* other : {EVP_sha1(), EVP_sha256()})
    {
        if (other != algorithm && IsListedBy(other))
            algorithms.push_back(other);
    }
    std::vector<Bytes> digests = HashForCatalog(file, algorithms);
    if (digests.size() > 1 && os::ChangeTimeTellsLaterChanges(now, readFrom))
        keptDigest = KeptDigest{&file, now, algorithms[1], std::move(digests[1])};
    return std::move(digests.front());
}

bool CalculateHash(const EVP_MD* algorithm, FileHandle file, uint32_t* hashSize, uint8_t* hash)
{
    Require(file != nullptr);
    if (ReserveOutput(hash, hashSize, static_cast<size_t>(EVP_MD_get_size(algorithm))))
    {
        const Bytes digest = CalculateForCatalogs(algorithm, *file);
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
        *admin = new CatalogAdmin{CatalogAlgorithm(hashAlgorithm)};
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

bool SystemTrustCatalogsListHashes(const char16_t* hashAlgorithm, bool* listed)
{
    return Call([&] {
        Require(listed != nullptr);
        *listed = IsListedBy(CatalogAlgorithm(hashAlgorithm));
        return true;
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
