// One record of a database: its total length (16 bits), its key's length (8 bits), the key and the value.
#pragma once

#include <vyr/result.h>
#include <vyr/vector.h>

namespace crypto::cdb2::internal {

/// The offset of a record from the start of its container.
using RecordPosition = std::uint32_t;

struct DBRecord
{
    static constexpr std::uint32_t kHeadSize = 3;

    vyr::ByteRange key;
    vyr::ByteRange value;

    std::size_t StoredSize() const noexcept { return kHeadSize + key.size() + value.size(); }
};

/// The record at the start of `bytes`, as views into them; errMalformedRecord unless all of it is there.
vyr::result_t ParseRecord(vyr::ByteRange bytes, DBRecord& record);
/// errInvalidSize when a length does not fit its field.
vyr::result_t SerializeRecord(const DBRecord& record, vyr::Bytes& stored);

} // namespace crypto::cdb2::internal
