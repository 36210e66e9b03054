// The form of a hash hint that holds several digests: "COMB", then entries of a 16-bit kind and its digest. Two bits
// of the kind word let one digest stand for further kinds.
#pragma once

#include "hash_ids.h"

#include <vyr/result.h>

namespace filesystem_services::authenticode {

/// In bytes; 0 for a kind that cannot be an entry.
std::uint32_t GetHashSize(FileHashType kind) noexcept;

struct TypedHash
{
    FileHashType kind = FileHashType::Empty;
    vyr::Bytes digest;
};

class CombinedHashReader
{
public:
    explicit CombinedHashReader(vyr::ByteRange blob) noexcept : rest_(blob) {}

    /// sFalse at the end, errUnspecified for a malformed blob, errNotSupported for a kind without a size.
    vyr::result_t Next(TypedHash& hash);

private:
    vyr::result_t ReadEntry();

    vyr::ByteRange rest_;
    bool started_ = false;
    vyr::ByteRange digest_;
    /// The kinds that `digest_` has yet to be reported as.
    vyr::vector_t<FileHashType> dueKinds_;
};

class CombinedHashWriter
{
public:
    /// errNotSupported for a kind without a size, errInvalidArgument for a digest of another size.
    vyr::result_t Append(FileHashType kind, vyr::ByteRange digest);
    /// For a content digest, whose id is a HashClassId.
    vyr::result_t AppendHash(const HashValue& hash);
    vyr::Bytes Take() noexcept { return std::move(blob_); }

private:
    bool ShareEarlierEntry(FileHashType kind, vyr::ByteRange digest);

    vyr::Bytes blob_;
    std::map<FileHashType, std::size_t> firstEntries_;
};

/// Appends the entries of a combined hint to `hashes`, or none when it does not decode to its end.
vyr::result_t DecodeHashHint(vyr::ByteRange blob, vyr::vector_t<TypedHash>& hashes);

} // namespace filesystem_services::authenticode
