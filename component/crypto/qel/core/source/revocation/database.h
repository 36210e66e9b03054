// A loaded revocation database.
#pragma once

#include <crypto/qel/core/revocation_database.h>

#include <compare>

namespace crypto::qel {

/// What the records of a group have in common. The groups of a section are sorted by it.
struct RecordShape
{
    std::uint32_t hashAlgorithm = 0;
    std::uint64_t hashLength = 0; ///< 0 for revoked certificates.
    std::uint64_t serialLength = 0;

    auto operator<=>(const RecordShape&) const = default;
};

struct RevocationRecord
{
    QelRevokedPair key;
    ByteSpan value; ///< The time of revocation for a certificate, nothing for a pair.
};

/// Records of one shape, back to back and sorted: the hash, the serial number, the value.
struct RecordGroup
{
    RecordShape shape;
    std::uint64_t valueLength = 0;
    std::uint32_t count = 0;
    QelBytes records;

    std::uint64_t RecordSize() const { return shape.hashLength + shape.serialLength + valueLength; }
};

using RevocationSection = QelVector<RecordGroup>;

struct QelRevocationDb : QelObject
{
    static constexpr std::uint32_t kTag = kQelRevocationDbTag;

    /// First, so that a handle of another kind is told apart.
    std::uint32_t tag = kTag;
    QelBytes hierarchy;
    std::uint64_t issueDate = 0;
    RevocationSection certificates;
    RevocationSection pairs;
};

} // namespace crypto::qel
