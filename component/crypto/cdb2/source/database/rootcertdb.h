// The database of trusted root certificates.
#pragma once

#include "indexed_database.h"

namespace crypto::cdb2::internal {

/// A search record leads from the SHA-256 of a search item to the key of a certificate record, whose value is the DER.
/// The items of a root are its key identifier, its issuer's name followed by its serial number, and its subject name.
class RootCertDb final : public IndexedDatabase
{
public:
    static constexpr DatabaseClass kClass = DatabaseClass::RootCertificates;

    using IndexedDatabase::IndexedDatabase;

    vyr::result_t Open(DatabasePtr database, vyr::u16string_view indexDirectory,
                       DataCheck check = DataCheck::WhenIndexing);

    /// One view into the database for each search record of `item`. A failure leaves `certificates` alone.
    vyr::result_t FindCertificates(vyr::ByteRange item, vyr::vector_t<vyr::ByteRange>& certificates) const;

private:
    std::unique_ptr<IIndex> OpenIndex(const IndexSource& source) override;
    std::unique_ptr<IIndexBuilder> CreateIndexBuilder(const IndexSource& source) override;
};

} // namespace crypto::cdb2::internal
