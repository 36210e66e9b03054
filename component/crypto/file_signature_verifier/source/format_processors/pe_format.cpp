/*
 * Decodes header fields at fixed byte offsets into plain structs. The parsers judge no value and
 * leave magics and ranges to the caller. LoadLe reads at an offset, while TakeLe also moves the
 * front of the parser's own copy of the range.
 */
#include "format_processors/pe_format.h"

namespace filesystem_services::pe {
namespace {

constexpr std::size_t kRelocationTableOffsetField = 24;
constexpr std::size_t kNtHeadersOffsetField = 60;

// Counted from the PE signature, whose 4 bytes precede the COFF header: the section count is at 2
// in that header, so 4 + 2 = 6.
constexpr std::size_t kNumberOfSectionsField = 6;
constexpr std::size_t kPointerToSymbolTableField = 12;
constexpr std::size_t kNumberOfSymbolsField = 16;
constexpr std::size_t kSizeOfOptionalHeaderField = 20;

constexpr std::size_t kSectionNameSize = 8;

} // namespace

const OptionalHeaderLayout* FindOptionalHeaderLayout(std::uint16_t magic) noexcept
{
    if (magic == kPe32.magic)
        return &kPe32;
    return magic == kPe32Plus.magic ? &kPe32Plus : nullptr;
}

DosHeader ParseDosHeader(vyr::ByteRange bytes)
{
    return {.magic = vyr::LoadLe<std::uint16_t>(bytes),
            .relocationTableOffset = vyr::LoadLe<std::uint16_t>(bytes, kRelocationTableOffsetField),
            .ntHeadersOffset = vyr::LoadLe<std::uint32_t>(bytes, kNtHeadersOffsetField)};
}

NtHeadersPrefix ParseNtHeadersPrefix(vyr::ByteRange bytes)
{
    return {.signature = vyr::LoadLe<std::uint32_t>(bytes),
            .numberOfSections = vyr::LoadLe<std::uint16_t>(bytes, kNumberOfSectionsField),
            .pointerToSymbolTable = vyr::LoadLe<std::uint32_t>(bytes, kPointerToSymbolTableField),
            .numberOfSymbols = vyr::LoadLe<std::uint32_t>(bytes, kNumberOfSymbolsField),
            .sizeOfOptionalHeader = vyr::LoadLe<std::uint16_t>(bytes, kSizeOfOptionalHeaderField)};
}

DataDirectory ParseDataDirectory(vyr::ByteRange bytes)
{
    // Braced initializers run left to right, which gives the address the first 4 bytes and the
    // size the next 4.
    return {.virtualAddress = vyr::TakeLe<std::uint32_t>(bytes), .size = vyr::TakeLe<std::uint32_t>(bytes)};
}

SectionHeader ParseSectionHeader(vyr::ByteRange bytes)
{
    // With the name skipped, the four fields come from offsets 8, 12, 16 and 20.
    bytes.remove_prefix(kSectionNameSize);
    return {.virtualSize = vyr::TakeLe<std::uint32_t>(bytes),
            .virtualAddress = vyr::TakeLe<std::uint32_t>(bytes),
            .sizeOfRawData = vyr::TakeLe<std::uint32_t>(bytes),
            .pointerToRawData = vyr::TakeLe<std::uint32_t>(bytes)};
}

} // namespace filesystem_services::pe
