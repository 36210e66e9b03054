/*
 * Keeps the digests of catalogue members by algorithm and finds the catalogue that answers for a
 * digest. Each catalogue fills its own storages while it is parsed, and the indexes then link
 * those records in place, without copying them. A digest has one owner in the index, and among
 * several catalogues the one created last wins.
 */
#include "signatures/authenticode/catalogue_cache/catalogue_hash_storage.h"

#include "signatures/authenticode/catalogue_cache/catalogue.h"

#include <algorithm>

namespace filesystem_services::authenticode::detail {
namespace {

template <class Index>
Catalogue* FindOwner(const Index& index, vyr::ByteRange digest) noexcept
{
    const auto found = index.find(digest);
    return found == index.end() ? nullptr : found->owner;
}

} // namespace

CatalogueHashCounts& CatalogueHashCounts::operator+=(const CatalogueHashCounts& other) noexcept
{
    sha1 += other.sha1;
    sha256 += other.sha256;
    sha384 += other.sha384;
    sha512 += other.sha512;
    replaced += other.replaced;
    skipped += other.skipped;
    return *this;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CatalogueHashCounts& counts)
{
    return stream << "Hashes: sha1=" << counts.sha1 << " sha256=" << counts.sha256 << " sha384=" << counts.sha384
                  << " sha512=" << counts.sha512 << " replaced=" << counts.replaced << " skipped=" << counts.skipped;
}

template <HashType Type>
vyr::result_t CatalogueHashStorages::Add(vyr::iteration_range_t<const std::uint8_t> digest)
{
    // A digest of the wrong length is dropped without an error, because a failure would go back to
    // the parser through ProcessHash.
    if (digest.size() == GetDigestSize(Type))
    {
        CatalogueHashRecord<Type>& record = std::get<CatalogueHashStorage<Type>>(storages_).emplace_back();
        record.owner = &owner_;
        std::copy(digest.begin(), digest.end(), record.digest.begin());
    }
    return vyr::sOK;
}

vyr::result_t CatalogueHashStorages::Add(const HashValue& hash)
{
    switch (HashType{hash.id})
    {
    case HashType::Sha1:
        return Add<HashType::Sha1>(hash.digest);
    case HashType::Sha256:
        return Add<HashType::Sha256>(hash.digest);
    case HashType::Sha384:
        return Add<HashType::Sha384>(hash.digest);
    case HashType::Sha512:
        return Add<HashType::Sha512>(hash.digest);
    default:
        return vyr::errNotSupported;
    }
}

/// Returns the number of records.
template <HashType Type>
std::size_t CatalogueHashIndexes::Link(CatalogueHashStorage<Type>& storage, CatalogueHashCounts& counts) noexcept
{
    auto& index = std::get<CatalogueHashIndex<Type>>(indexes_);
    for (CatalogueHashRecord<Type>& record : storage)
    {
        // Gives the new record, or the one already there with the same digest. The owner is the
        // same in the first case, and also when one catalogue lists a digest twice.
        const auto linked = index.insert(record).first;
        if (linked->owner == record.owner)
            continue;

        // If catalogues created at 100 and 200 share a digest, the later one replaces the earlier
        // or is kept against it, whichever is linked first. With equal dates the first one linked
        // stays.
        if (linked->owner->GetCreationTime() < record.owner->GetCreationTime())
        {
            index.replace_node(linked, record);
            ++counts.replaced;
        }
        else
        {
            ++counts.skipped;
        }
    }
    // Replaced and skipped records are included, so the number may exceed what the index gained.
    return storage.size();
}

CatalogueHashCounts CatalogueHashIndexes::Link(CatalogueHashStorages& storages) noexcept
{
    auto& [sha1, sha256, sha384, sha512] = storages.storages_;
    CatalogueHashCounts counts;
    counts.sha1 = Link(sha1, counts);
    counts.sha256 = Link(sha256, counts);
    counts.sha384 = Link(sha384, counts);
    counts.sha512 = Link(sha512, counts);
    return counts;
}

Catalogue* CatalogueHashIndexes::FindHash(vyr::ByteRange digest) const noexcept
{
    const auto& [sha1, sha256, sha384, sha512] = indexes_;
    // The length alone tells the algorithm: 20 bytes for SHA-1, 32 for SHA-256, 48 for SHA-384 and
    // 64 for SHA-512.
    switch (digest.size())
    {
    case GetDigestSize(HashType::Sha1):
        return FindOwner(sha1, digest);
    case GetDigestSize(HashType::Sha256):
        return FindOwner(sha256, digest);
    case GetDigestSize(HashType::Sha384):
        return FindOwner(sha384, digest);
    case GetDigestSize(HashType::Sha512):
        return FindOwner(sha512, digest);
    default:
        return nullptr;
    }
}

HashIdList CatalogueHashIndexes::GetRequiredHashIds() const
{
    // An algorithm that no linked catalogue uses is left out, which spares hashing files with it.
    // Without catalogues the list is empty.
    const auto& [sha1, sha256, sha384, sha512] = indexes_;
    HashIdList ids;
    if (!sha1.empty())
        ids.push_back(HashClassId::Sha1);
    if (!sha256.empty())
        ids.push_back(HashClassId::Sha256);
    if (!sha384.empty())
        ids.push_back(HashClassId::Sha384);
    if (!sha512.empty())
        ids.push_back(HashClassId::Sha512);
    return ids;
}

} // namespace filesystem_services::authenticode::detail
