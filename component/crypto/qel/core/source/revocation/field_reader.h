// What the two revocation formats share: little-endian fields, the first header fields, and tables of placed items.
#pragma once

#include "entry.h"

namespace crypto::qel {

inline constexpr std::uint32_t kRevocationFormatVersion = 0x00010000;

/// Reads the fields in their order; qelErrNotEnough when the bytes end before them.
template <class... Fields>
QelResult ReadFields(ByteSpan& cursor, Fields&... fields)
{
    if (cursor.size() < (sizeof(Fields) + ...))
        return qelErrNotEnough;
    ((fields = vyr::TakeLe<Fields>(cursor)), ...);
    return qelOk;
}

/// Checks magic, version and total length. `data` is cut to that length, and `cursor` is what follows these fields.
QelResult ReadCommonHeader(ByteSpan& data, std::uint32_t magic, ByteSpan& cursor);

/// A counted table whose entries each end with the size and the offset of an item. The items follow the table in its
/// order and do not overlap.
class ItemTable
{
public:
    /// `header` stands at the offset of the table, which is the last field of the header of `data`.
    QelResult Open(ByteSpan data, ByteSpan header, std::size_t entrySize);
    bool AtEnd() const { return entries_.empty(); }
    /// `leadingFields` is what the entry holds before the size.
    QelResult Next(ByteSpan& leadingFields, ByteSpan& item);

private:
    ByteSpan data_;
    ByteSpan entries_;
    std::size_t entrySize_ = 0;
    std::uint64_t usedEnd_ = 0;
};

} // namespace crypto::qel
