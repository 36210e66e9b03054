// The headers of a PE image (PE/COFF), as far as signatures depend on them. All integers are little-endian.
#pragma once

#include <vyr/range.h>

namespace filesystem_services::pe {

inline constexpr std::uint32_t kDosHeaderSize = 64;
inline constexpr std::uint16_t kDosMagic = 0x5A4D; // "MZ"

struct DosHeader
{
    std::uint16_t magic = 0;
    std::uint16_t relocationTableOffset = 0; ///< e_lfarlc
    std::uint32_t ntHeadersOffset = 0;       ///< e_lfanew
};

/// The PE signature and the COFF file header.
inline constexpr std::uint32_t kNtHeadersPrefixSize = 24;
inline constexpr std::uint32_t kNtSignature = 0x00004550; // "PE\0\0"

struct NtHeadersPrefix
{
    std::uint32_t signature = 0;
    std::uint16_t numberOfSections = 0;
    std::uint32_t pointerToSymbolTable = 0;
    std::uint32_t numberOfSymbols = 0;
    std::uint16_t sizeOfOptionalHeader = 0;
};

/// A COFF symbol; the string table follows the symbols, its size (its own 4 bytes among them) first.
inline constexpr std::uint64_t kCoffSymbolSize = 18;
/// A string table of this size or more 7z does not write out, nor the symbols in front of it.
inline constexpr std::uint32_t kLargestCoffStringTable = 0x10000000;

inline constexpr std::uint32_t kCheckSumOffset = 64;
inline constexpr std::uint32_t kCheckSumSize = 4;
inline constexpr std::uint32_t kDataDirectorySize = 8;
inline constexpr std::uint32_t kCertificateTableIndex = 4;
inline constexpr std::uint32_t kDebugDirectoryIndex = 6;
inline constexpr std::uint32_t kCliHeaderIndex = 14;

/// An entry of the debug directory: the size of its data at 16 and the data's file offset at 24.
inline constexpr std::uint32_t kDebugEntrySize = 28;
inline constexpr std::size_t kDebugDataSizeField = 16;
inline constexpr std::size_t kDebugDataPointerField = 24;

/// Where the two kinds of optional header differ.
struct OptionalHeaderLayout
{
    std::uint16_t magic;
    /// With all sixteen data directories.
    std::uint32_t size;
    std::uint32_t numberOfRvaAndSizesOffset;
    std::uint32_t dataDirectoriesOffset;

    constexpr std::uint32_t DirectoryOffset(std::uint32_t index) const noexcept
    {
        return dataDirectoriesOffset + index * kDataDirectorySize;
    }
};

inline constexpr OptionalHeaderLayout kPe32{0x10B, 224, 92, 96};
inline constexpr OptionalHeaderLayout kPe32Plus{0x20B, 240, 108, 112};

struct DataDirectory
{
    /// For the certificate table a file offset.
    std::uint32_t virtualAddress = 0;
    std::uint32_t size = 0;

    constexpr bool IsPresent() const noexcept { return virtualAddress != 0 && size != 0; }
};

inline constexpr std::uint32_t kSectionHeaderSize = 40;

struct SectionHeader
{
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;
};

/// Null for any other magic than those of PE32 and PE32+.
const OptionalHeaderLayout* FindOptionalHeaderLayout(std::uint16_t magic) noexcept;

// Each reads the front of `bytes`, and throws std::out_of_range when they are too few.
DosHeader ParseDosHeader(vyr::ByteRange bytes);
NtHeadersPrefix ParseNtHeadersPrefix(vyr::ByteRange bytes);
DataDirectory ParseDataDirectory(vyr::ByteRange bytes);
SectionHeader ParseSectionHeader(vyr::ByteRange bytes);

} // namespace filesystem_services::pe
