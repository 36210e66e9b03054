// The records of a zip archive (APPNOTE.TXT §4.3): signatures, sizes without the variable fields, and field offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filesystem_services::authenticode::zip {

/// In a 32-bit size or offset: the value is in a Zip64 field.
inline constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;

inline constexpr std::uint16_t kFlagEncrypted = 0x1;
/// The checksum and the sizes follow the data, and the local header need not have them.
inline constexpr std::uint16_t kFlagDataDescriptor = 0x8;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x40;
/// The name and comment are UTF-8 (APPNOTE.TXT §4.4.4, bit 11); else readers may take them for IBM code page 437.
inline constexpr std::uint16_t kFlagUtf8 = 0x800;

namespace local_header {
inline constexpr std::uint32_t kSignature = 0x04034B50;
inline constexpr std::uint32_t kSize = 30;
inline constexpr std::size_t kFlags = 6;
inline constexpr std::size_t kMethod = 8;
inline constexpr std::size_t kCrc = 14;
inline constexpr std::size_t kCompressedSize = 18;
inline constexpr std::size_t kUncompressedSize = 22;
inline constexpr std::size_t kNameLength = 26;
inline constexpr std::size_t kExtraLength = 28;
} // namespace local_header

/// Follows the data when the flag is set (APPNOTE.TXT §4.3.9): the checksum and both sizes, in 32 bits or, for Zip64,
/// in 64, with or without the signature in front.
namespace data_descriptor {
inline constexpr std::uint32_t kSignature = 0x08074B50;
inline constexpr std::uint32_t kSignatureSize = 4;
inline constexpr std::uint32_t kNarrowSize = 12;
inline constexpr std::uint32_t kWideSize = 20;
} // namespace data_descriptor

namespace central_header {
inline constexpr std::uint32_t kSignature = 0x02014B50;
inline constexpr std::uint32_t kSize = 46;
inline constexpr std::size_t kVersionMadeBy = 4;
inline constexpr std::size_t kFlags = 8;
inline constexpr std::size_t kMethod = 10;
inline constexpr std::size_t kCrc = 16;
inline constexpr std::size_t kCompressedSize = 20;
inline constexpr std::size_t kUncompressedSize = 24;
inline constexpr std::size_t kNameLength = 28;
inline constexpr std::size_t kExtraLength = 30;
inline constexpr std::size_t kCommentLength = 32;
inline constexpr std::size_t kExternalAttributes = 38;
inline constexpr std::size_t kLocalHeaderOffset = 42;
} // namespace central_header

/// What the external attributes say an entry is (APPNOTE.TXT §4.4.15). Their high 16 bits hold a Unix mode, whose type
/// (POSIX <sys/stat.h>) readers take whatever system the header says made the entry; the low ones MS-DOS attributes.
namespace external_attributes {
inline constexpr unsigned kUnixModeShift = 16;
inline constexpr std::uint32_t kUnixTypeMask = 0170000;
inline constexpr std::uint32_t kUnixRegular = 0100000;
inline constexpr std::uint32_t kUnixFolder = 0040000;
inline constexpr std::uint32_t kUnixFifo = 0010000;
inline constexpr std::uint32_t kUnixSocket = 0140000;
inline constexpr std::uint32_t kDosFolder = 0x10;
/// Set-user-ID, set-group-ID and sticky: bsdtar and BusyBox's unzip, run as root, write a file with them.
inline constexpr std::uint32_t kUnixSpecialBits = 07000;
} // namespace external_attributes

/// The high byte of the version that made an entry names the system that made it (APPNOTE.TXT §4.4.2).
inline constexpr unsigned kSystemShift = 8;
inline constexpr std::uint8_t kSystemUnix = 3;

constexpr std::uint8_t MadeOn(std::uint16_t madeBy) noexcept
{
    return static_cast<std::uint8_t>(madeBy >> kSystemShift);
}

namespace extra_field {
inline constexpr std::uint16_t kZip64Id = 1;
/// The sizes of a central header's Zip64 field that Java reads: none, or some of the three 8-byte values and the 4-byte
/// disk number, in their order. It calls an archive with any other "Invalid CEN header".
inline constexpr std::uint16_t kZip64SizesJavaReads[] = {0, 8, 16, 24, 28};
/// Info-ZIP's Unicode Path field: a version byte, the checksum of the stored name, then another name in UTF-8.
inline constexpr std::uint16_t kUnicodePathId = 0x7075;
inline constexpr std::uint8_t kUnicodePathVersion = 1;
inline constexpr std::size_t kUnicodePathName = 5;
/// libarchive's field of the header's attributes: a byte of flags, then the version that made the entry (2 bytes),
/// its internal (2) and its external attributes (4), each as its flag says. bsdtar takes the kind from it, in a local
/// header too.
inline constexpr std::uint16_t kArchiveAttributesId = 0x6C78;
inline constexpr std::uint8_t kArchiveVersionMadeBy = 0x1;
inline constexpr std::uint8_t kArchiveInternalAttributes = 0x2;
inline constexpr std::uint8_t kArchiveExternalAttributes = 0x4;
/// The id and the size of the data.
inline constexpr std::uint32_t kHeaderSize = 4;
} // namespace extra_field

namespace zip64_end_record {
inline constexpr std::uint32_t kSignature = 0x06064B50;
inline constexpr std::uint32_t kSize = 56;
/// Counts the bytes that follow it.
inline constexpr std::size_t kRecordSize = 4;
inline constexpr std::size_t kEntriesOnDisk = 24;
inline constexpr std::size_t kTotalEntries = 32;
inline constexpr std::size_t kDirectorySize = 40;
inline constexpr std::size_t kDirectoryOffset = 48;
} // namespace zip64_end_record

namespace zip64_locator {
inline constexpr std::uint32_t kSignature = 0x07064B50;
inline constexpr std::uint32_t kSize = 20;
inline constexpr std::size_t kEndRecordOffset = 8;
} // namespace zip64_locator

namespace end_record {
inline constexpr std::uint32_t kSignature = 0x06054B50;
inline constexpr std::uint32_t kSize = 22;
inline constexpr std::size_t kDisk = 4;
inline constexpr std::size_t kDirectoryDisk = 6;
inline constexpr std::size_t kEntriesOnDisk = 8;
inline constexpr std::size_t kTotalEntries = 10;
inline constexpr std::size_t kDirectorySize = 12;
inline constexpr std::size_t kDirectoryOffset = 16;
inline constexpr std::size_t kCommentLength = 20;
/// With the longest comment.
inline constexpr std::uint32_t kLargestSize = kSize + UINT16_MAX;
} // namespace end_record

} // namespace filesystem_services::authenticode::zip
