/*
 * Converts a record between its stored bytes and a pair of key and value views. Both directions
 * check the lengths before they touch their output, so a failure leaves it unchanged.
 */
#include "db_record.h"

#include <crypto/cdb2/results.h>

namespace crypto::cdb2::internal {

vyr::result_t ParseRecord(vyr::ByteRange bytes, DBRecord& record)
{
    if (bytes.size() < DBRecord::kHeadSize)
        return errMalformedRecord;

    vyr::ByteRange rest = bytes;
    const std::size_t totalLength = vyr::TakeLe<std::uint16_t>(rest);
    const std::size_t keyLength = rest.take_front();
    // The second test keeps the subtraction below from wrapping. A total of 7 with a key of 2
    // leaves 7 - 3 - 2 = 2 bytes of value; bytes after the total are ignored.
    if (totalLength > bytes.size() || totalLength < DBRecord::kHeadSize + keyLength)
        return errMalformedRecord;

    record.key = rest.take(keyLength);
    record.value = rest.first(totalLength - DBRecord::kHeadSize - keyLength);
    return vyr::sOK;
}

vyr::result_t SerializeRecord(const DBRecord& record, vyr::Bytes& stored)
{
    if (record.key.size() > UINT8_MAX || record.StoredSize() > UINT16_MAX)
        return vyr::errInvalidSize;

    // The record's views must not point into `stored`, whose old content is dropped here.
    stored.clear();
    stored.reserve(record.StoredSize());
    vyr::AppendLe<std::uint16_t>(stored, static_cast<std::uint16_t>(record.StoredSize()));
    stored.push_back(static_cast<std::uint8_t>(record.key.size()));
    stored.append(record.key);
    stored.append(record.value);
    return vyr::sOK;
}

} // namespace crypto::cdb2::internal
