// The two fields of a PE image that a later Authenticode signature changes, and that qel digests therefore take as
// zero.
#pragma once

#include <crypto/qel/core/library.h>
#include <crypto/qel/file_format.h>

#include <optional>

namespace crypto::qel::pe {

inline constexpr std::size_t kDosHeaderSize = 64;
inline constexpr std::uint32_t kSignature = 0x4550;

// From the start of the NT headers.
inline constexpr std::size_t kOptionalHeaderSizeOffset = 20;
inline constexpr std::size_t kOptionalHeaderOffset = 24;
inline constexpr std::size_t kMagicEnd = kOptionalHeaderOffset + sizeof(std::uint16_t);

inline constexpr std::size_t kDirectoryEntrySize = 8;

struct ZeroRange
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// An empty range stands for a field that the content does not have.
struct ZeroRanges
{
    ZeroRange checksum;
    ZeroRange certificateTableEntry;
};

/// Where the NT headers begin, if `dosHeader` is one.
std::optional<std::uint32_t> GetNtHeadersOffset(ByteSpan dosHeader);
/// Unspecified unless `ntHeaders`, which reach at least to kMagicEnd, have the signature and a known magic.
QelFileFormat GetFormat(ByteSpan ntHeaders);
/// From the start of the NT headers. The number of entries lies right before it.
std::size_t GetDataDirectoryOffset(QelFileFormat format);
std::uint32_t GetDirectoryEntryCount(ByteSpan ntHeaders, QelFileFormat format);
ZeroRanges GetZeroRanges(ByteSpan ntHeaders, QelFileFormat format, std::uint64_t ntHeadersOffset);

/// Zeroes whatever part of the ranges lies in `bytes`, which stand at `offset` of the content.
void ApplyZeroRanges(const ZeroRanges& ranges, std::uint64_t offset, vyr::MutableByteRange bytes);

} // namespace crypto::qel::pe
