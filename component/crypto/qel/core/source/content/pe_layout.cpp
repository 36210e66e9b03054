/*
 * Finds the two changing fields of a PE image from raw header bytes and blanks them in any piece
 * of the content. GetNtHeadersOffset comes first, then GetFormat on the bytes found there, and the
 * format selects the offsets for the rest. The ranges from GetZeroRanges count from the start of
 * the content, so ApplyZeroRanges works on pieces cut anywhere.
 */
#include "pe_layout.h"

#include <algorithm>

namespace crypto::qel::pe {
namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;
constexpr std::size_t kRelocationTableField = 0x18;
constexpr std::size_t kNtHeadersField = 0x3C;
constexpr std::uint32_t kNtHeadersAlignment = 4;

constexpr std::uint16_t kMagic32 = 0x10B;
constexpr std::uint16_t kMagic64 = 0x20B;
constexpr std::size_t kChecksumOffset = kOptionalHeaderOffset + 64;
constexpr std::size_t kDataDirectoryOffset32 = kOptionalHeaderOffset + 96;
constexpr std::size_t kDataDirectoryOffset64 = kOptionalHeaderOffset + 112;
constexpr std::uint32_t kCertificateTableIndex = 4;

} // namespace

std::optional<std::uint32_t> GetNtHeadersOffset(ByteSpan dosHeader)
{
    if (dosHeader.size() < kDosHeaderSize || vyr::LoadLe<std::uint16_t>(dosHeader) != kDosMagic)
        return std::nullopt;
    const auto relocations = vyr::LoadLe<std::uint16_t>(dosHeader, kRelocationTableField);
    const auto offset = vyr::LoadLe<std::uint32_t>(dosHeader, kNtHeadersField);
    // Offsets below 64 are refused, which QelPeHasher relies on: it has consumed 64 bytes by then
    // and could never reach an earlier end of stage. 0x80 passes, 0x82 is not aligned. The offset
    // may still lie past the end of the content.
    if ((relocations != 0 && relocations < kDosHeaderSize) || offset < kDosHeaderSize ||
        offset % kNtHeadersAlignment != 0)
        return std::nullopt;
    return offset;
}

// The length is not checked here; callers must supply at least kMagicEnd bytes.
QelFileFormat GetFormat(ByteSpan ntHeaders)
{
    if (vyr::LoadLe<std::uint32_t>(ntHeaders) != kSignature)
        return qelFileFormatUnspecified;
    const auto magic = vyr::LoadLe<std::uint16_t>(ntHeaders, kOptionalHeaderOffset);
    if (magic == kMagic32)
        return qelFileFormatPortableExecutable32;
    return magic == kMagic64 ? qelFileFormatPortableExecutable64 : qelFileFormatUnspecified;
}

std::size_t GetDataDirectoryOffset(QelFileFormat format)
{
    // Any format other than the 32-bit one gets the 64-bit offset, so callers must rule out the
    // unspecified one before using the result.
    return format == qelFileFormatPortableExecutable32 ? kDataDirectoryOffset32 : kDataDirectoryOffset64;
}

std::uint32_t GetDirectoryEntryCount(ByteSpan ntHeaders, QelFileFormat format)
{
    return vyr::LoadLe<std::uint32_t>(ntHeaders, GetDataDirectoryOffset(format) - sizeof(std::uint32_t));
}

ZeroRanges GetZeroRanges(ByteSpan ntHeaders, QelFileFormat format, std::uint64_t ntHeadersOffset)
{
    const std::uint64_t checksum = ntHeadersOffset + kChecksumOffset;
    ZeroRanges ranges{.checksum = {checksum, checksum + sizeof(std::uint32_t)}};
    // The entry has index 4, so there must be at least five; otherwise its range stays empty. For
    // a 64-bit image with NT headers at 128, the checksum is at 216 to 220 and the entry at 128 +
    // 136 + 32 = 296 to 304.
    if (GetDirectoryEntryCount(ntHeaders, format) > kCertificateTableIndex)
    {
        const std::uint64_t entry =
            ntHeadersOffset + GetDataDirectoryOffset(format) + kCertificateTableIndex * kDirectoryEntrySize;
        ranges.certificateTableEntry = {entry, entry + kDirectoryEntrySize};
    }
    return ranges;
}

void ApplyZeroRanges(const ZeroRanges& ranges, std::uint64_t offset, vyr::MutableByteRange bytes)
{
    for (const ZeroRange& range : {ranges.checksum, ranges.certificateTableEntry})
    {
        // The overlap is clipped at both sides. For the range 216 to 220 and bytes from 218 on,
        // positions 218 and 219 are blanked, which are bytes 0 and 1. An empty range gives no
        // turns.
        const std::uint64_t end = std::min<std::uint64_t>(range.end, offset + bytes.size());
        for (std::uint64_t position = std::max(range.begin, offset); position < end; ++position)
            bytes[position - offset] = 0;
    }
}

} // namespace crypto::qel::pe
