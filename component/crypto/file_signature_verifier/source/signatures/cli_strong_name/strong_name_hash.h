// The digests that a strong name signs. The id of each value is a HashType.
#pragma once

#include "signatures/cli_strong_name/image_context.h"
#include "uncovered_room/uncovered_room.h"

#include <crypto/hash_value.h>

namespace filesystem_services::cli {

/// Covers the headers and the raw data of the sections, but not the signature itself and what Authenticode changes.
vyr::result_t CalculateContentHash(vyr::ITracer* tracer, crypto::hash::HashClassId id, const ImageContext& context,
                                   crypto::HashValue& value);

/// Hands `room` what the content hash leaves out, but the signature: the checksum and the entry of the certificate
/// table, the headers' padding, gaps between sections and all that follows the last.
void DeclareUnhashedRoom(const ImageContext& context, UncoveredRoom& room);

/// What the countersignature of an enhanced strong name covers.
vyr::result_t CalculateKeyHash(vyr::ITracer* tracer, crypto::hash::HashClassId id, vyr::ByteRange keyBlob,
                               crypto::HashValue& value);

} // namespace filesystem_services::cli
