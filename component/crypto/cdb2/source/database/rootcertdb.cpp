/*
 * Finds certificates in two steps through one binary index: the SHA-256 of an item leads to
 * records whose values are keys in turn, and those keys lead to the certificates. Open first makes
 * sure that the database is of the right class.
 */
#include "rootcertdb.h"

#include "index/binary_index.h"

#include <vyr/trace.h>

namespace crypto::cdb2::internal {

vyr::result_t RootCertDb::Open(DatabasePtr database, vyr::u16string_view indexDirectory, DataCheck check)
{
    if (database->GetClass() != kClass)
        return vyr::errInvalidArgument;
    return IndexedDatabase::Open(std::move(database), indexDirectory, check);
}

vyr::result_t RootCertDb::FindCertificates(vyr::ByteRange item, vyr::vector_t<vyr::ByteRange>& certificates) const
{
    vyr::vector_t<vyr::ByteRange> certificateKeys;
    VYR_RETURN_IF_FAILED(tracer_, GetIndex().GetAll(CalculateSha256(item), certificateKeys), "Index::GetAll() failed.");

    // Collected apart, so that `certificates` is replaced only when every key has been resolved;
    // one missing certificate fails the whole call.
    vyr::vector_t<vyr::ByteRange> found;
    found.reserve(certificateKeys.size());
    for (const vyr::ByteRange key : certificateKeys)
        VYR_RETURN_IF_FAILED(tracer_, GetIndex().Get(key, found.emplace_back()), "Index::Get() failed.");
    certificates = std::move(found);
    return vyr::sOK;
}

std::unique_ptr<IIndex> RootCertDb::OpenIndex(const IndexSource& source)
{
    return OpenBinaryIndex(source);
}

std::unique_ptr<IIndexBuilder> RootCertDb::CreateIndexBuilder(const IndexSource& source)
{
    return CreateBinaryIndexBuilder(source);
}

} // namespace crypto::cdb2::internal
