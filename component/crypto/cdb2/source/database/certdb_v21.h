// The database of certificate reputations, in the record layout of version 2.1.
#pragma once

#include "index/hash_table_index.h"
#include "indexed_database.h"

#include <crypto/cdb2/local_stores.h>

#include <optional>

namespace crypto::cdb2::internal::v21 {

/// A status value stores the first field, the first three or all four, little-endian and without padding.
struct CertificateStatusRecord
{
    std::uint8_t status = 0;
    std::uint64_t endDate = 0;
    std::uint32_t ttl = 0;
    std::uint32_t flags = 0;
};

/// Status records are keyed by a thumbprint, whose algorithm a meta record names, or by a public key.
class CertDbV2 final : public IndexedDatabase
{
public:
    static constexpr DatabaseClass kClass = DatabaseClass::CertificateReputations;

    using IndexedDatabase::IndexedDatabase;

    /// Throws when the thumbprint algorithm cannot be read or is not known.
    vyr::result_t Open(DatabasePtr database, vyr::u16string_view indexDirectory, Probing probing,
                       DataCheck check = DataCheck::WhenIndexing);

    crypto_provider::HashType GetThumbprintAlgorithm() const noexcept { return thumbprintAlgorithm_; }
    /// All zero unless opening had to build the index.
    const HashTableStatistics& GetBuildStatistics() const noexcept { return buildStatistics_; }

    // False, leaving `record` alone, when there is no usable record. A failure of the index throws.
    bool FindByThumbprint(vyr::ByteRange thumbprint, CertificateStatusRecord& record) const;
    bool FindByPublicKey(vyr::ByteRange publicKeyKey, CertificateStatusRecord& record) const;

    static vyr::Bytes MakePublicKeyKey(const CertificatePublicKey& publicKey);
    /// The key of the flags that belong to a status value of three fields.
    static vyr::Bytes MakeFlagsKey(vyr::ByteRange statusKey);

    // For writers.
    /// Without the flags, and as short as it can be.
    static vyr::Bytes MakeStatusValue(const CertificateStatusRecord& record);
    static vyr::Bytes MakeFullStatusValue(const CertificateStatusRecord& record);
    static vyr::Bytes MakeFlagsValue(std::uint32_t flags);
    static bool IsReservedKey(vyr::ByteRange key) noexcept;

private:
    std::unique_ptr<IIndex> OpenIndex(const IndexSource& source) override;
    std::unique_ptr<IIndexBuilder> CreateIndexBuilder(const IndexSource& source) override;

    std::optional<vyr::ByteRange> FindValue(vyr::ByteRange key) const;
    bool FindStatus(vyr::ByteRange key, CertificateStatusRecord& record) const;
    std::uint32_t FindFlags(vyr::ByteRange statusKey) const;
    crypto_provider::HashType ReadThumbprintAlgorithm() const;

    crypto_provider::HashType thumbprintAlgorithm_ = crypto_provider::HashType::Sha1;
    HashTableStatistics buildStatistics_;
    Probing probing_ = Probing::Lenient;
};

} // namespace crypto::cdb2::internal::v21
