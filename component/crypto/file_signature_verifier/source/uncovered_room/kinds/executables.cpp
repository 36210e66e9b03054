// Executable images that 7z, told their type (`-tELF`, `-tMachO`, `-tPE`, `-tTE`), finds at any offset of a file's
// first 8 MiB and writes out segment by segment or section by section: ELF images and thin Mach-O images, of either
// width and byte order, PE images and terse executables.
#include "uncovered_room/kinds/kinds.h"

#include "format_processors/pe_format.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// Loads a field in the image's byte order.
template <class Value>
Value Load(vyr::ByteRange bytes, std::size_t at, bool bigEndian) noexcept
{
    return bigEndian ? vyr::LoadBe<Value>(bytes, at) : vyr::LoadLe<Value>(bytes, at);
}

// ELF (System V ABI, chapter 4): the identification's class at 4 (1: 32-bit, 2: 64-bit), byte order at 5 (1: little,
// 2: big), version at 6 and padding from 9 to 16; then, in that order and width, the type, the machine, the version,
// the entry point, the offsets of the program and section header tables, the flags, the header's size, and each
// table's entry size and count.
constexpr std::uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kElfClassField = 4;
constexpr std::size_t kElfDataField = 5;
constexpr std::size_t kElfIdentVersionField = 6;
constexpr std::size_t kElfPaddingField = 9;
constexpr std::size_t kElfIdentSize = 16;
constexpr std::size_t kElfVersionField = 20;
constexpr std::uint8_t kElfClass32 = 1;
constexpr std::uint8_t kElfClass64 = 2;
constexpr std::uint8_t kElfLittleEndian = 1;
constexpr std::uint8_t kElfBigEndian = 2;
constexpr std::uint32_t kElfCurrentVersion = 1;

/// The sizes and field offsets of one class.
struct ElfLayout
{
    std::size_t headerSize;
    std::size_t programOffsetField;
    std::size_t sectionOffsetField;
    std::size_t headerSizeField;
    std::uint16_t programEntrySize;
    std::uint16_t sectionEntrySize;
    /// The alignment that 7z asks of a table's offset: that of the class's addresses.
    std::uint64_t tableAlignment;
    bool wide;
    /// Where a program header states its segment's offset and its size in the file, and where a section header states
    /// its section's offset and size; a program header's type is its first word, a section header's its second.
    std::size_t segmentOffsetField;
    std::size_t segmentSizeField;
    std::size_t sectionDataOffsetField;
    std::size_t sectionDataSizeField;
};
constexpr ElfLayout kElf32 = {52, 28, 32, 40, 32, 40, 4, false, 4, 16, 16, 20};
constexpr ElfLayout kElf64 = {64, 32, 40, 52, 56, 64, 8, true, 8, 32, 24, 32};
constexpr std::size_t kElfSectionTypeField = 4;
/// The program header that describes the program headers themselves, which 7z does not write out.
constexpr std::uint32_t kElfProgramHeaderSegment = 6;
/// A section that takes no bytes of the file (.bss), which 7z writes out empty.
constexpr std::uint32_t kElfNoBitsSection = 8;

/// What 7z reads of an ELF header: the layout and byte order, and each table's offset, entry size and count.
struct ElfHeader
{
    const ElfLayout* layout = nullptr;
    bool bigEndian = false;
    std::uint64_t programOffset = 0;
    std::uint16_t programEntry = 0;
    std::uint16_t programCount = 0;
    std::uint64_t sectionOffset = 0;
    std::uint16_t sectionEntry = 0;
    std::uint16_t sectionCount = 0;
};

/// Whether a table of `count` entries of `entrySize` bytes at `offset` into the image, which starts at `position` of
/// a file of `fileSize` bytes, is one that 7z takes: no table at offset 0, or one behind the header at an aligned
/// offset, whose entries lie whole in the file. An offset behind the header counts for an empty table wherever it
/// points.
bool TableHolds(const ElfLayout& layout, std::uint64_t position, std::uint64_t fileSize, std::uint64_t offset,
                std::uint16_t count, std::uint16_t entrySize)
{
    if (offset == 0 && count == 0)
        return true;
    if (offset < layout.headerSize || offset % layout.tableAlignment != 0)
        return false;
    const std::optional<std::uint64_t> start = vyr::CheckedAdd(position, offset);
    return count == 0 || (start && vyr::RangeFits(*start, std::uint64_t{count} * entrySize, fileSize));
}

/// An entry size that 7z takes: the class's, or none for a table of no entries.
bool EntrySizeHolds(std::uint16_t size, std::uint16_t count, std::uint16_t expected) noexcept
{
    return size == expected || (size == 0 && count == 0);
}

/// The layout of the class and byte order that the identification states, where 7z takes it.
const ElfLayout* TakeElfIdentification(vyr::ByteRange ident) noexcept
{
    const std::uint8_t elfClass = ident[kElfClassField];
    const std::uint8_t data = ident[kElfDataField];
    if ((elfClass != kElfClass32 && elfClass != kElfClass64) || (data != kElfLittleEndian && data != kElfBigEndian) ||
        ident[kElfIdentVersionField] != kElfCurrentVersion)
        return nullptr;
    for (std::size_t at = kElfPaddingField; at < kElfIdentSize; ++at)
    {
        if (ident[at] != 0)
            return nullptr;
    }
    return elfClass == kElfClass64 ? &kElf64 : &kElf32;
}

/// 7z told `-tELF` takes an image, and writes each segment out (or each section, where it has some), where its
/// identification, version, header size and tables are as it reads them. Measured on mutations of every field of
/// images of each class and byte order, at the start of a file and further in: a class and a byte order of those
/// above, the version 1 in the identification and in the header, zeros from byte 9 to 16, the class's header size,
/// and for each table the class's entry size (or 0 where it has no entries) and an offset of 0 for an empty table or
/// one behind the header, aligned to 4 or 8 bytes by the class, whose entries lie in the file; a program header or a
/// section at least. The type, machine, entry point, flags, the names' section index, the ABI bytes and what the
/// entries hold count for nothing: 7z writes a segment out whatever its offset and size say, as an empty file where
/// they lie past the file. `header` holds the class's header size of bytes from `position` of the file.
std::optional<ElfHeader> TakeElfHeader(vyr::ByteRange header, const ElfLayout& layout, std::uint64_t position,
                                       std::uint64_t fileSize)
{
    const bool bigEndian = header[kElfDataField] == kElfBigEndian;
    if (Load<std::uint32_t>(header, kElfVersionField, bigEndian) != kElfCurrentVersion)
        return std::nullopt;
    const auto offset = [&](std::size_t at) -> std::uint64_t {
        return layout.wide ? Load<std::uint64_t>(header, at, bigEndian) : Load<std::uint32_t>(header, at, bigEndian);
    };
    const auto half = [&](std::size_t index) {
        return Load<std::uint16_t>(header, layout.headerSizeField + index * sizeof(std::uint16_t), bigEndian);
    };
    // Behind the header's size: the program header's entry size and count, the section header's entry size and count.
    const ElfHeader elf = {&layout, bigEndian, offset(layout.programOffsetField),
                           half(1), half(2),   offset(layout.sectionOffsetField),
                           half(3), half(4)};
    const bool takes = half(0) == layout.headerSize && (elf.programCount != 0 || elf.sectionCount != 0) &&
                       EntrySizeHolds(elf.programEntry, elf.programCount, layout.programEntrySize) &&
                       EntrySizeHolds(elf.sectionEntry, elf.sectionCount, layout.sectionEntrySize) &&
                       TableHolds(layout, position, fileSize, elf.programOffset, elf.programCount, elf.programEntry) &&
                       TableHolds(layout, position, fileSize, elf.sectionOffset, elf.sectionCount, elf.sectionEntry);
    return takes ? std::optional(elf) : std::nullopt;
}

vyr::result_t DetectElf(const ArchiveProbe& probe)
{
    const auto ident = Front(probe, kElfIdentSize);
    const ElfLayout* layout = ident ? TakeElfIdentification(*ident) : nullptr;
    if (!layout)
        return vyr::sFalse;
    const auto header = Front(probe, layout->headerSize);
    return Found(header && TakeElfHeader(*header, *layout, probe.position, probe.fileSize));
}

/// Whether a part of `size` bytes at `offset` from an image's start, which a reader writes out, holds bytes at or past
/// `toRoom` from there.
constexpr bool PartReaches(std::uint64_t offset, std::uint64_t size, std::uint64_t toRoom) noexcept
{
    const std::optional<std::uint64_t> end = vyr::CheckedAdd(offset, size);
    return size != 0 && (!end || *end > toRoom);
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (TakeElfHeader): 7z writes out each
/// section that the section header table lists, its size in the file from its offset, but a section of no bits (.bss)
/// empty; and where that table lists no more than one entry, each segment that the program header table lists, its
/// size in the file (not in memory) from its offset, but the program headers' own. A part that runs past the file's end
/// it writes as far as the file goes. So the image reaches the room where one of those runs on into it, or where the
/// table that lists them does, whose entries the forger writes. A segment that reaches the room where the image has
/// sections 7z does not write (measured on gcc's and ld's shared objects, and on images of each class and byte order
/// whose sections, segments and tables the room holds, behind 0 and 4 KiB of a part, in a signed image's overlay and in
/// a JAR's member). The table's entries are read from the bytes that the pass holds or on through the file, wherever in
/// front of the room the table lies: objcopy puts a section header table behind the sections, however long they are.
bool CarryElf(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    const ElfLayout* layout = held.size() >= kElfIdentSize ? TakeElfIdentification(held) : nullptr;
    if (!layout || held.size() < layout->headerSize)
        return false;
    const std::optional<ElfHeader> elf =
        TakeElfHeader(held.first(layout->headerSize), *layout, carried.position, carried.fileSize);
    if (!elf)
        return false;
    const bool bySections = elf->sectionCount > 1;
    const std::uint64_t tableOffset = bySections ? elf->sectionOffset : elf->programOffset;
    const std::uint64_t entry = bySections ? elf->sectionEntry : elf->programEntry;
    const std::uint64_t tableSize = entry * (bySections ? elf->sectionCount : elf->programCount);
    // In the room, where the forger writes the entries.
    if (!vyr::RangeFits(tableOffset, tableSize, carried.toRoom))
        return true;
    const std::size_t offsetField = bySections ? layout->sectionDataOffsetField : layout->segmentOffsetField;
    const std::size_t sizeField = bySections ? layout->sectionDataSizeField : layout->segmentSizeField;
    for (std::uint64_t at = tableOffset; at < tableOffset + tableSize; at += entry)
    {
        // Each entry is paid for as it comes, as the budget grows with the bytes that the walk reads on through; one
        // that cannot be read counts.
        if (!Spend(carried, entry))
            return false;
        const std::optional<vyr::ByteRange> read = CoveredAt(carried, at, entry);
        if (!read)
            return true;
        const vyr::ByteRange bytes = *read;
        const auto word = [&](std::size_t field) -> std::uint64_t {
            return layout->wide ? Load<std::uint64_t>(bytes, field, elf->bigEndian)
                                : Load<std::uint32_t>(bytes, field, elf->bigEndian);
        };
        if (bySections ? Load<std::uint32_t>(bytes, kElfSectionTypeField, elf->bigEndian) == kElfNoBitsSection
                       : Load<std::uint32_t>(bytes, 0, elf->bigEndian) == kElfProgramHeaderSegment)
            continue;
        if (PartReaches(word(offsetField), word(sizeField), carried.toRoom))
            return true;
    }
    return false;
}

// Mach-O: the magic, the CPU type and subtype, the file type, the count and total size of the load commands, the flags
// (and a reserved word in 64-bit images), then the load commands, each its type and size first. A segment command
// (LC_SEGMENT, LC_SEGMENT_64) holds its name, addresses, file offset and size, protections, count of sections and
// flags, and behind them its sections.
constexpr std::uint8_t kMachOBigEndianMagic[] = {0xFE, 0xED, 0xFA};
constexpr std::uint8_t kMachOLittleEndianMagic[] = {0xFA, 0xED, 0xFE};
/// The byte that ends the big-endian magic and starts the little-endian one: 0xCE for 32-bit images, 0xCF for 64-bit.
constexpr std::uint8_t kMachO32 = 0xCE;
constexpr std::uint8_t kMachO64 = 0xCF;
constexpr std::size_t kMachOCommandsField = 16;
constexpr std::size_t kMachOCommandsSizeField = 20;
constexpr std::uint32_t kLoadCommandHeader = 8;
/// The most sections that 7z takes in a segment.
constexpr std::uint32_t kMostSegmentSections = 256;
/// A section's type, its flags' low byte, of zeros that take no bytes of the file (__bss), which 7z writes out empty.
constexpr std::uint32_t kSectionTypeMask = 0xFF;
constexpr std::uint32_t kZeroFillSection = 0x1;

/// The sizes and field offsets of one width: the header's, a segment command's (its file offset and size, its count of
/// sections) and a section's (its size, offset and flags).
struct MachOLayout
{
    std::size_t headerSize;
    std::uint32_t segmentCommand;
    std::uint32_t segmentSize;
    std::uint32_t sectionSize;
    std::size_t segmentOffsetField;
    std::size_t segmentFileSizeField;
    std::size_t segmentSectionsField;
    std::size_t sectionSizeField;
    std::size_t sectionOffsetField;
    std::size_t sectionFlagsField;
    bool wide;
};
constexpr MachOLayout kMachOLayout32 = {28, 0x1, 56, 68, 32, 36, 48, 36, 40, 56, false};
constexpr MachOLayout kMachOLayout64 = {32, 0x19, 72, 80, 40, 48, 64, 40, 48, 64, true};

/// 7z told `-tMachO` takes a thin image, and writes out each section (a segment of no sections whole), where its load
/// commands are as it reads them. Measured on mutations of every field of the header, of a segment command and of its
/// section, in images of each width and byte order, at the start of a file and further in: commands that fill the
/// size that the header states exactly and lie in the file, each of 8 bytes or more, of any type; a segment command of
/// the image's width whose size is its fixed part and a whole number of sections, no more than it counts, with at
/// most 256 sections counted, and none counted only where it holds none; a segment at least that has something to
/// write (sections it holds, or none counted). The CPU type and subtype, the file type, the flags and what a segment
/// and its sections say of their places count for nothing (7z refuses a 64-bit segment whose offset and size sum to
/// near 2^64, which counts all the same). `image` holds the header and the commands that it states; each segment
/// command that 7z takes is handed to `segment` with its count of sections and the count that it holds.
template <class Segment>
bool WalkLoadCommands(vyr::ByteRange image, const MachOLayout& layout, bool bigEndian, const Segment& segment)
{
    const auto commands = Load<std::uint32_t>(image, kMachOCommandsField, bigEndian);
    std::size_t at = layout.headerSize;
    bool writes = false;
    for (std::uint32_t index = 0; index < commands; ++index)
    {
        if (image.size() - at < kLoadCommandHeader)
            return false;
        const auto type = Load<std::uint32_t>(image, at, bigEndian);
        const auto size = Load<std::uint32_t>(image, at + sizeof(std::uint32_t), bigEndian);
        if (size < kLoadCommandHeader || size > image.size() - at)
            return false;
        if (type == layout.segmentCommand)
        {
            if (size < layout.segmentSize || (size - layout.segmentSize) % layout.sectionSize != 0)
                return false;
            const auto sections = Load<std::uint32_t>(image, at + layout.segmentSectionsField, bigEndian);
            const std::uint32_t held = (size - layout.segmentSize) / layout.sectionSize;
            if (sections > kMostSegmentSections || held > sections || (sections == 0 && held != 0))
                return false;
            // A segment that counts sections and holds none 7z reads, but writes nothing of.
            writes = writes || sections == 0 || held != 0;
            segment(image.subspan(at, size), sections, held);
        }
        at += size;
    }
    return writes && at == image.size();
}

vyr::result_t DetectMachO(const ArchiveProbe& probe, std::uint64_t start, bool bigEndian, bool wide)
{
    const MachOLayout& layout = wide ? kMachOLayout64 : kMachOLayout32;
    std::array<std::uint8_t, kCheckReach> read;
    vyr::ByteRange header;
    const vyr::result_t found = At(probe, start, vyr::MutableByteRange(read).first(layout.headerSize), header);
    if (found != vyr::sOK)
        return found;
    const auto commands = Load<std::uint32_t>(header, kMachOCommandsField, bigEndian);
    const auto commandsSize = Load<std::uint32_t>(header, kMachOCommandsSizeField, bigEndian);
    if (commands == 0 || !vyr::RangeFits(start, layout.headerSize + std::uint64_t{commandsSize}, probe.fileSize))
        return vyr::sFalse;
    // Commands that reach further than a check reads count unwalked.
    if (layout.headerSize + std::uint64_t{commandsSize} > kCheckReach)
        return vyr::sOK;
    vyr::ByteRange image;
    VYR_PASS_IF_FAILED(At(probe, start, vyr::MutableByteRange(read).first(layout.headerSize + commandsSize), image));
    return Found(WalkLoadCommands(image, layout, bigEndian, [](vyr::ByteRange, std::uint32_t, std::uint32_t) {}));
}

vyr::result_t DetectBigEndianMachO(const ArchiveProbe& probe)
{
    const auto front = Front(probe, sizeof kMachOBigEndianMagic + 1);
    if (!front)
        return vyr::sFalse;
    const std::uint8_t width = (*front)[sizeof kMachOBigEndianMagic];
    if (width != kMachO32 && width != kMachO64)
        return vyr::sFalse;
    return DetectMachO(probe, probe.position, true, width == kMachO64);
}

vyr::result_t DetectLittleEndianMachO(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, 1> read{};
    vyr::ByteRange width;
    const vyr::result_t found = Around(probe, 1, read, width);
    if (found != vyr::sOK)
        return found;
    if (width[0] != kMachO32 && width[0] != kMachO64)
        return vyr::sFalse;
    return DetectMachO(probe, probe.position - 1, false, width[0] == kMachO64);
}

/// Whether a segment command that 7z takes, holding `held` of its `sections`, writes out a part that reaches `toRoom`
/// from the image's start: each section by its size from its offset, but one of zeros empty; a segment of no sections
/// whole, by its size in the file from its offset.
bool SegmentReaches(vyr::ByteRange command, const MachOLayout& layout, bool bigEndian, std::uint32_t sections,
                    std::uint32_t held, std::uint64_t toRoom)
{
    const auto word = [&](std::size_t at) -> std::uint64_t {
        return layout.wide ? Load<std::uint64_t>(command, at, bigEndian) : Load<std::uint32_t>(command, at, bigEndian);
    };
    if (sections == 0)
        return PartReaches(word(layout.segmentOffsetField), word(layout.segmentFileSizeField), toRoom);
    for (std::uint32_t index = 0; index < held; ++index)
    {
        const std::size_t at = layout.segmentSize + index * layout.sectionSize;
        const auto flags = Load<std::uint32_t>(command, at + layout.sectionFlagsField, bigEndian);
        if ((flags & kSectionTypeMask) != kZeroFillSection &&
            PartReaches(Load<std::uint32_t>(command, at + layout.sectionOffsetField, bigEndian),
                        word(at + layout.sectionSizeField), toRoom))
            return true;
    }
    return false;
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (WalkLoadCommands): 7z writes out each
/// section of each segment command, its size from its offset, but one of zeros (S_ZEROFILL alone: a section of the
/// other zero-filled types it writes from its offset), and a segment of no sections whole, its size in the file from
/// its offset, each as far as the file goes where it runs past its end. So the image reaches the room where one of
/// those runs on into it, or where the load commands do, which the forger writes (measured on clang's and ld64.lld's
/// objects and libraries, and on images of each width and byte order whose sections, segments and commands the room
/// holds, behind 0 and 4 KiB of a part and in a signed image's overlay).
bool CarryMachO(const CarriedHeader& carried, bool bigEndian)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    if (held.size() < kMachOLayout32.headerSize)
        return false;
    const std::uint8_t width = held[bigEndian ? sizeof kMachOBigEndianMagic : 0];
    if (width != kMachO32 && width != kMachO64)
        return false;
    const MachOLayout& layout = width == kMachO64 ? kMachOLayout64 : kMachOLayout32;
    if (held.size() < layout.headerSize)
        return false;
    const auto commands = Load<std::uint32_t>(held, kMachOCommandsField, bigEndian);
    const std::uint64_t imageSize =
        layout.headerSize + std::uint64_t{Load<std::uint32_t>(held, kMachOCommandsSizeField, bigEndian)};
    if (commands == 0 || !vyr::RangeFits(carried.position, imageSize, carried.fileSize))
        return false;
    // In the room, where the forger writes the commands, or further than the pass holds.
    if (imageSize > held.size())
        return true;
    if (!Spend(carried, imageSize))
        return false;
    bool reaches = false;
    const bool takes = WalkLoadCommands(held.first(static_cast<std::size_t>(imageSize)), layout, bigEndian,
                                        [&](vyr::ByteRange command, std::uint32_t sections, std::uint32_t inCommand) {
                                            reaches = reaches || SegmentReaches(command, layout, bigEndian, sections,
                                                                                inCommand, carried.toRoom);
                                        });
    return takes && reaches;
}

bool CarryBigEndianMachO(const CarriedHeader& carried)
{
    return CarryMachO(carried, true);
}

bool CarryLittleEndianMachO(const CarriedHeader& carried)
{
    return CarryMachO(carried, false);
}

// PE: the DOS header's "MZ" and, at 60, the offset of "PE\0\0", behind which the file
// header states the COFF symbol table's offset at 8 and its count of symbols at 12, the count of sections at 2 and the
// optional header's size at 16; the optional header starts with its magic (0x10B for PE32, 0x20B for PE32+) and states
// the count of data directories at 92 or 108, the size of its fixed part, each directory 8 bytes behind it. The section
// table follows the optional header, 40 bytes a section.
constexpr std::uint8_t kPeMagic[] = {'M', 'Z'};
constexpr std::size_t kPeOffsetField = 60;
/// Where 7z looks for "PE\0\0": behind the DOS header, at most 4 KiB in.
constexpr std::uint32_t kPeSmallestOffset = pe::kDosHeaderSize;
constexpr std::uint32_t kPeLargestOffset = 4096;
constexpr std::size_t kPeSectionsField = sizeof pe::kNtSignature + 2;
constexpr std::size_t kPeSymbolTableField = sizeof pe::kNtSignature + 8;
constexpr std::size_t kPeSymbolsField = sizeof pe::kNtSignature + 12;
constexpr std::size_t kPeOptionalSizeField = sizeof pe::kNtSignature + 16;
/// The optional header, behind the signature and the file header; its fixed part ends where the directories start.
constexpr std::size_t kPeOptionalField = pe::kNtHeadersPrefixSize;
/// The bytes from "PE\0\0" that say which optional header follows.
constexpr std::size_t kPeMagicEnd = kPeOptionalField + sizeof(std::uint16_t);

/// The optional header's layout that `nt` (kPeMagicEnd bytes from "PE\0\0") states, where it is one that 7z takes.
const pe::OptionalHeaderLayout* TakePeSignature(vyr::ByteRange nt) noexcept
{
    return vyr::LoadLe<std::uint32_t>(nt) == pe::kNtSignature
               ? pe::FindOptionalHeaderLayout(vyr::LoadLe<std::uint16_t>(nt, kPeOptionalField))
               : nullptr;
}

/// Whether 7z takes the fields of an image's headers that follow "PE\0\0" at `offset` into the image, which starts at
/// `position` of a file of `fileSize` bytes: a section at least, an optional header whose size holds its fixed part
/// and the `directories` that it counts, and a section table behind it that lies in the file.
bool TakesPeFields(std::uint32_t offset, std::uint16_t sections, std::uint16_t optionalSize,
                   const pe::OptionalHeaderLayout& layout, std::uint32_t directories, std::uint64_t position,
                   std::uint64_t fileSize) noexcept
{
    const std::uint64_t tableEnd =
        std::uint64_t{offset} + kPeOptionalField + optionalSize + std::uint64_t{sections} * pe::kSectionHeaderSize;
    return offset >= kPeSmallestOffset && offset <= kPeLargestOffset && sections != 0 &&
           layout.dataDirectoriesOffset + std::uint64_t{directories} * pe::kDataDirectorySize <= optionalSize &&
           vyr::RangeFits(position, tableEnd, fileSize);
}

/// 7z told `-tPE` takes an image, and writes its sections out, where its headers are as it reads them. Measured on
/// mutations of every field of the DOS, file and optional headers and of a section, of PE32 and PE32+ images, at the
/// start of a file and further in: "MZ", an offset of "PE\0\0" from 64 to 4096, a section at least, an optional header
/// of either magic whose size holds its fixed part and the directories that it counts, however many, and a section
/// table that lies in the file (TakesPeFields), of any count of sections up to 65,535. The machine, characteristics,
/// alignments, sizes and what the sections say of their places count for nothing. In a file that starts as an image
/// that it takes, 7z reads that one alone; a part that readers write out of it, which 7z searches so, does not start
/// as one.
vyr::result_t DetectPe(const ArchiveProbe& probe)
{
    const auto dos = Front(probe, kPeOffsetField + sizeof(std::uint32_t));
    if (!dos)
        return vyr::sFalse;
    const auto offset = vyr::LoadLe<std::uint32_t>(*dos, kPeOffsetField);
    if (offset < kPeSmallestOffset || offset > kPeLargestOffset)
        return vyr::sFalse;
    std::array<std::uint8_t, kPeOptionalField + pe::kPe32Plus.dataDirectoriesOffset> read{};
    vyr::ByteRange headers;
    const vyr::result_t found =
        At(probe, probe.position + offset, vyr::MutableByteRange(read).first(kPeMagicEnd), headers);
    if (found != vyr::sOK)
        return found;
    const pe::OptionalHeaderLayout* layout = TakePeSignature(headers);
    if (!layout)
        return vyr::sFalse;
    const std::uint16_t sections = vyr::LoadLe<std::uint16_t>(headers, kPeSectionsField);
    const std::uint16_t optionalSize = vyr::LoadLe<std::uint16_t>(headers, kPeOptionalSizeField);
    if (!TakesPeFields(offset, sections, optionalSize, *layout, 0, probe.position, probe.fileSize))
        return vyr::sFalse;
    VYR_PASS_IF_FAILED(At(probe, probe.position + offset,
                          vyr::MutableByteRange(read).first(kPeOptionalField + layout->dataDirectoriesOffset),
                          headers));
    const auto directories = vyr::LoadLe<std::uint32_t>(headers, kPeOptionalField + layout->numberOfRvaAndSizesOffset);
    return Found(TakesPeFields(offset, sections, optionalSize, *layout, directories, probe.position, probe.fileSize));
}

// A section header's name in its first 8 bytes, its size in memory at 8, its raw data's size at 16 and their pointer at
// 20; a COFF symbol of 18 bytes; and the string table behind the symbols, its size (its own 4 bytes among them) first.
constexpr std::size_t kSectionNameSize = 8;
constexpr std::size_t kSectionVirtualSizeField = 8;
constexpr std::size_t kSectionRawSizeField = 16;
constexpr std::size_t kSectionRawPointerField = 20;

/// How many bytes of a section's raw data 7z writes out of a PE image or a terse executable: its raw size, or its size
/// in memory where that is smaller and not 0.
constexpr std::uint32_t SectionBytesWritten(std::uint32_t virtualSize, std::uint32_t rawSize) noexcept
{
    return virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
}
using pe::kCoffSymbolSize;
using pe::kLargestCoffStringTable;
/// The section whose raw data 7z writes out as the resources that it holds, and the rest of it as a file of its own.
constexpr std::string_view kResourceSection = ".rsrc";

/// The index of the certificate table's directory, whose address is a file offset.
constexpr std::uint32_t kPeCertificateDirectory = pe::kCertificateTableIndex;

/// Whether the debug directory, where `section` holds it, lists data that `reaches` the room: 7z finds the directory
/// by the section whose data holds its address, reads it whole where it lies there, an entry of 28 bytes each, and
/// writes each entry's data that states a size, from its pointer as far as the file goes, whatever its type (measured
/// with 7z -tPE on lld-link's libraries whose one entry was moved, grown, doubled and pointed in and past sections,
/// over the file's end and at 0; it leaves out data that ends in front of the furthest that it writes before, which
/// this does not follow, as a section or an entry that it writes there reaches the room too). Each section that may
/// hold the directory, by its size in memory or its raw size, is read so, the directory paid for as it is read.
template <typename Reaches>
bool DebugDataReaches(const CarriedHeader& carried, const pe::SectionHeader& section, pe::DataDirectory debug,
                      std::uint64_t bytes, const Reaches& reaches)
{
    const std::uint32_t extent = std::max(section.virtualSize, section.sizeOfRawData);
    if (debug.virtualAddress < section.virtualAddress || debug.virtualAddress - section.virtualAddress >= extent)
        return false;
    const std::uint64_t position =
        std::uint64_t{section.pointerToRawData} + (debug.virtualAddress - section.virtualAddress);
    if (!vyr::RangeFits(position, bytes, carried.fileSize - carried.position))
        return false;
    for (std::uint64_t at = 0; at < bytes; at += pe::kDebugEntrySize)
    {
        if (!Spend(carried, pe::kDebugEntrySize))
            return false;
        const std::optional<vyr::ByteRange> entry = CoveredAt(carried, position + at, pe::kDebugEntrySize);
        if (!entry)
            return true;
        const auto size = vyr::LoadLe<std::uint32_t>(*entry, pe::kDebugDataSizeField);
        if (size != 0 && reaches(vyr::LoadLe<std::uint32_t>(*entry, pe::kDebugDataPointerField), size))
            return true;
    }
    return false;
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (TakePeSignature, TakesPeFields): 7z
/// writes out each section from its raw data's pointer, its raw size or, where its size in memory is smaller and not
/// 0, that many bytes, but the resource section by its raw size, as its resources and the rest of it lie anywhere in
/// that; the certificate table by its directory, where the optional header counts it and states a size; and the COFF
/// symbols and the string table behind them, by the table's size, where they lie in the file as far as that size and
/// it is below 256 MiB. Between them it writes, from 4 KiB into the image, the bytes that none of them holds in front
/// of the next one's start, a section of no raw data and a table past the file's end among them, up to the file's end:
/// so where one of them starts in the room, or past it, the bytes in front of it are written out of the room. Each
/// it writes as far as the file goes where it runs past its end. So the image reaches the room where one of those, or
/// the headers that state them, starts in it or behind it or runs on into it, which the forger writes (measured with 7z
/// on lld-link's libraries, with sections, resources, symbols and a certificate table that osslsigncode adds, whose
/// fields were moved over the room and past the file's end one by one, behind 0, 16, 1000 and 4096 bytes of a part
/// and 4 KiB up to 8 MiB into plain files and files that start with "MZ").
bool CarryPe(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    if (held.size() < kPeOffsetField + sizeof(std::uint32_t))
        return false;
    const auto offset = vyr::LoadLe<std::uint32_t>(held, kPeOffsetField);
    const std::uint64_t fileEnd = carried.fileSize - carried.position;
    if (offset < kPeSmallestOffset || offset > kPeLargestOffset || !vyr::RangeFits(offset, kPeMagicEnd, fileEnd))
        return false;
    // Each of the headers' fields that lies in the room the forger writes as 7z takes it.
    const std::optional<vyr::ByteRange> nt = CoveredAt(carried, offset, kPeMagicEnd);
    if (!nt)
        return true;
    const pe::OptionalHeaderLayout* layout = TakePeSignature(*nt);
    if (!layout)
        return false;
    const std::uint16_t sections = vyr::LoadLe<std::uint16_t>(*nt, kPeSectionsField);
    const std::uint16_t optionalSize = vyr::LoadLe<std::uint16_t>(*nt, kPeOptionalSizeField);
    const std::uint64_t symbolTable = vyr::LoadLe<std::uint32_t>(*nt, kPeSymbolTableField);
    const std::uint64_t symbols = vyr::LoadLe<std::uint32_t>(*nt, kPeSymbolsField);
    if (!TakesPeFields(offset, sections, optionalSize, *layout, 0, carried.position, carried.fileSize))
        return false;
    const std::uint64_t optional = std::uint64_t{offset} + kPeOptionalField;
    const std::optional<vyr::ByteRange> fixed = CoveredAt(carried, optional, layout->dataDirectoriesOffset);
    if (!fixed)
        return true;
    const auto directories = vyr::LoadLe<std::uint32_t>(*fixed, layout->numberOfRvaAndSizesOffset);
    if (!TakesPeFields(offset, sections, optionalSize, *layout, directories, carried.position, carried.fileSize))
        return false;
    // What 7z writes from `start`, `size` bytes of it: the room's bytes where it runs on into the room, and where it
    // starts behind the room's start, the bytes in front of it.
    const auto reaches = [&](std::uint64_t start, std::uint64_t size) {
        return start > carried.toRoom || PartReaches(start, size, carried.toRoom);
    };
    if (directories > kPeCertificateDirectory)
    {
        const std::optional<vyr::ByteRange> entry =
            CoveredAt(carried, optional + layout->DirectoryOffset(kPeCertificateDirectory), pe::kDataDirectorySize);
        if (!entry)
            return true;
        const pe::DataDirectory table = pe::ParseDataDirectory(*entry);
        if (table.size != 0 && reaches(table.virtualAddress, table.size))
            return true;
    }
    const std::uint64_t strings = symbolTable + symbols * kCoffSymbolSize;
    if (symbolTable != 0 && symbols != 0 && vyr::RangeFits(strings, sizeof(std::uint32_t), fileEnd))
    {
        const std::optional<vyr::ByteRange> stringsSize = CoveredAt(carried, strings, sizeof(std::uint32_t));
        if (!stringsSize)
            return true;
        const auto stringsBytes = vyr::LoadLe<std::uint32_t>(*stringsSize);
        if (stringsBytes < kLargestCoffStringTable && reaches(symbolTable, strings + stringsBytes - symbolTable))
            return true;
    }
    pe::DataDirectory debug;
    if (directories > pe::kDebugDirectoryIndex)
    {
        const std::optional<vyr::ByteRange> entry =
            CoveredAt(carried, optional + layout->DirectoryOffset(pe::kDebugDirectoryIndex), pe::kDataDirectorySize);
        if (!entry)
            return true;
        debug = pe::ParseDataDirectory(*entry);
    }
    const std::uint64_t debugBytes = debug.size - debug.size % pe::kDebugEntrySize;
    const std::uint64_t table = optional + optionalSize;
    for (std::uint16_t index = 0; index < sections; ++index)
    {
        // Each entry is paid for as it comes, as the budget grows with the bytes that the walk reads on through.
        if (!Spend(carried, pe::kSectionHeaderSize))
            return false;
        const std::optional<vyr::ByteRange> section =
            CoveredAt(carried, table + std::uint64_t{index} * pe::kSectionHeaderSize, pe::kSectionHeaderSize);
        if (!section)
            return true;
        const pe::SectionHeader header = pe::ParseSectionHeader(*section);
        const auto name = section->first(kSectionNameSize);
        const bool resources =
            std::string_view(reinterpret_cast<const char*>(name.data()),
                             static_cast<std::size_t>(std::ranges::find(name, 0) - name.begin())) == kResourceSection;
        if (reaches(header.pointerToRawData,
                    resources ? header.sizeOfRawData : SectionBytesWritten(header.virtualSize, header.sizeOfRawData)))
            return true;
        if (debugBytes != 0 && DebugDataReaches(carried, header, debug, debugBytes, reaches))
            return true;
    }
    return false;
}

// A terse executable (a TE image): "VZ", the machine at 2, the count of sections at 4, the
// subsystem at 5 and the count of the PE image's header bytes that it stands for at 6, then the entry point, base of
// code, image base and two data directories, 40 bytes in all, and a PE section table behind it.
constexpr std::uint8_t kTerseMagic[] = {'V', 'Z'};
constexpr std::size_t kTerseMachineField = 2;
constexpr std::size_t kTerseSectionsField = 4;
constexpr std::size_t kTerseSubsystemField = 5;
constexpr std::size_t kTerseStrippedField = 6;
constexpr std::size_t kTerseHeaderSize = 40;
/// The most sections that 7z takes in a terse executable.
constexpr std::uint8_t kMostTerseSections = 32;
/// The subsystems that 7z takes: those of PE images that the PE format defines (unknown, native, Windows
/// GUI and CUI, OS/2 and POSIX CUI, native Windows, Windows CE, the four of EFI, Xbox, boot application and Xbox code
/// catalogue).
constexpr std::uint32_t kTerseSubsystems = 0b11'0111'1111'1010'1111;

/// The machines that 7z takes in a terse executable, measured on every value (i386 0x14C, x64 0x8664, ARM64 0xAA64,
/// RISC-V, LoongArch, EBC and the others that the PE format defines).
constexpr std::uint16_t kTerseMachines[] = {
    0x14C, 0x14D,  0x162,  0x166,  0x168,  0x169,  0x184,  0x1A2,  0x1A3,  0x1A4,  0x1A6,  0x1A8, 0x1C0,
    0x1C2, 0x1C4,  0x1D3,  0x1F0,  0x1F1,  0x1F2,  0x200,  0x266,  0x284,  0x366,  0x466,  0x520, 0xCEF,
    0xEBC, 0x5032, 0x5064, 0x6232, 0x6264, 0x8664, 0x9041, 0xA641, 0xA64E, 0xAA64, 0xC0EE,
};

bool IsTerseMachine(std::uint16_t machine) noexcept
{
    return std::binary_search(std::begin(kTerseMachines), std::end(kTerseMachines), machine);
}

/// Whether 7z told `-tTE` takes a terse executable of `header` (kTerseHeaderSize bytes) by its header alone: then the
/// section table follows, of the count of sections at kTerseSectionsField.
bool TakesTerseHeader(vyr::ByteRange header) noexcept
{
    const std::uint8_t sections = header[kTerseSectionsField];
    const std::uint8_t subsystem = header[kTerseSubsystemField];
    return IsTerseMachine(vyr::LoadLe<std::uint16_t>(header, kTerseMachineField)) && sections != 0 &&
           sections <= kMostTerseSections && subsystem < 32 && ((kTerseSubsystems >> subsystem) & 1) != 0;
}

/// Whether each section's data, by `headers` (the header and the section table), lies behind the table, where its file
/// offset (its raw data's pointer less the stripped bytes, behind the 40 bytes of the header) says.
bool TerseSectionsFollowTable(vyr::ByteRange headers) noexcept
{
    const std::uint64_t stripped = vyr::LoadLe<std::uint16_t>(headers, kTerseStrippedField);
    for (std::size_t at = kTerseHeaderSize; at < headers.size(); at += pe::kSectionHeaderSize)
    {
        if (vyr::LoadLe<std::uint32_t>(headers, at + kSectionRawPointerField) + kTerseHeaderSize <
            stripped + headers.size())
            return false;
    }
    return true;
}

/// 7z told `-tTE` takes a terse executable, and writes its sections out, where its header is as it reads it.
/// Measured on mutations of every field of the header and of a section, every value of the machine and of the
/// subsystem among them: a machine of those that 7z names, 1 to 32 sections, a subsystem of those above, a section
/// table that lies in the file, and each section's data behind it (TerseSectionsFollowTable). The stripped size, entry
/// point, image base, data directories and the sections' other fields count for nothing, but sizes and pointers above
/// 1 GiB, which 7z refuses, count too.
vyr::result_t DetectTerseExecutable(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kTerseHeaderSize);
    if (!header || !TakesTerseHeader(*header))
        return vyr::sFalse;
    const auto headers = Front(probe, kTerseHeaderSize + (*header)[kTerseSectionsField] * pe::kSectionHeaderSize);
    return Found(headers && TerseSectionsFollowTable(*headers));
}

/// The most that 7z takes of a section's raw data's pointer and size: it opens no image of one beyond.
constexpr std::uint32_t kLargestTerseSectionField = std::uint32_t{1} << 30;

/// A header that lies whole in covered bytes in front of a room, which 7z takes (TakesTerseHeader,
/// TerseSectionsFollowTable): 7z writes each section out from its file offset, its raw data's size or, where its size
/// in memory is smaller and not 0, that many bytes, as far as the file goes where it runs past its end; it opens no
/// image whose section's raw data's pointer or size lies above 1 GiB. So the image reaches the room where a section
/// runs on into it, or where the section table does, which the forger writes (measured on images whose section the
/// room holds, by either size, behind 0 and 4 KiB of a part and in a signed image's overlay).
bool CarryTerseExecutable(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    if (held.size() < kTerseHeaderSize || !TakesTerseHeader(held.first(kTerseHeaderSize)))
        return false;
    const std::size_t headersSize = kTerseHeaderSize + held[kTerseSectionsField] * pe::kSectionHeaderSize;
    if (!vyr::RangeFits(carried.position, headersSize, carried.fileSize))
        return false;
    // In the room, where the forger writes the sections.
    if (headersSize > held.size())
        return true;
    const vyr::ByteRange headers = held.first(headersSize);
    if (!TerseSectionsFollowTable(headers))
        return false;
    const std::uint64_t stripped = vyr::LoadLe<std::uint16_t>(headers, kTerseStrippedField);
    bool reaches = false;
    for (std::size_t at = kTerseHeaderSize; at < headersSize; at += pe::kSectionHeaderSize)
    {
        const auto pointer = vyr::LoadLe<std::uint32_t>(headers, at + kSectionRawPointerField);
        const auto rawSize = vyr::LoadLe<std::uint32_t>(headers, at + kSectionRawSizeField);
        const auto virtualSize = vyr::LoadLe<std::uint32_t>(headers, at + kSectionVirtualSizeField);
        if (pointer > kLargestTerseSectionField || rawSize > kLargestTerseSectionField)
            return false;
        reaches = reaches || PartReaches(std::uint64_t{pointer} + kTerseHeaderSize - stripped,
                                         SectionBytesWritten(virtualSize, rawSize), carried.toRoom);
    }
    return reaches;
}

/// kSevenZipSearchEnd for a signature one byte into its structure: 7z's search ends where the structure starts.
constexpr std::uint64_t SevenZipSearchReachOneIn(bool /*executable*/) noexcept
{
    return kSevenZipSearchEnd + 1;
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room.
/// An ELF header of its class's size.
std::uint64_t ElfHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint8_t> elfClass = HeldField<std::uint8_t>(held, at + kElfClassField);
    return elfClass && *elfClass == kElfClass32 ? kElf32.headerSize : kElf64.headerSize;
}

/// A Mach-O header of its width, which the magic's last byte gives: behind the big-endian magic, in front of the
/// little-endian one (which starts a byte into the header).
std::uint64_t BigEndianMachOExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint8_t> width = HeldField<std::uint8_t>(held, at + sizeof kMachOBigEndianMagic);
    return width && *width == kMachO32 ? kMachOLayout32.headerSize : kMachOLayout64.headerSize;
}

std::uint64_t LittleEndianMachOExtent(vyr::ByteRange held, std::size_t at)
{
    return (at > 0 && held[at - 1] == kMachO32 ? kMachOLayout32.headerSize : kMachOLayout64.headerSize) - 1;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::ElfImage, kElfMagic, DetectElf, 0, SevenZipSearchReach, HeaderBefore(kElf64.headerSize), 0, 0,
     CarryElf, UINT64_MAX, ElfHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::MachOImage, kMachOBigEndianMagic, DetectBigEndianMachO, 0, SevenZipSearchReach,
     HeaderBefore(kMachOLayout64.headerSize), 0, 0, CarryBigEndianMachO, UINT64_MAX, BigEndianMachOExtent,
     kSevenZipSearchEnd},
    {UncoveredArchive::MachOImage, kMachOLittleEndianMagic, DetectLittleEndianMachO, 1, SevenZipSearchReachOneIn,
     HeaderBefore(kMachOLayout64.headerSize - 1), 0, 0, CarryLittleEndianMachO, UINT64_MAX, LittleEndianMachOExtent,
     SevenZipSearchReachOneIn(false)},
    // The DOS header, as far as the offset of the PE header.
    {UncoveredArchive::PeImage, kPeMagic, DetectPe, 0, SevenZipSearchReach,
     HeaderBefore(kPeOffsetField + sizeof(std::uint32_t)), 0, 0, CarryPe, UINT64_MAX, nullptr, kSevenZipSearchEnd,
     StreamSpan{}, false, true},
    {UncoveredArchive::TerseExecutable, kTerseMagic, DetectTerseExecutable, 0, SevenZipSearchReach,
     HeaderBefore(kTerseHeaderSize), 0, 0, CarryTerseExecutable, UINT64_MAX, nullptr, kSevenZipSearchEnd},
};

} // namespace

bool SevenZipOpensPeImage(std::uint32_t ntHeadersOffset, std::uint16_t sections, std::uint16_t optionalHeaderSize,
                          std::uint16_t magic, std::uint32_t directories, std::uint64_t fileSize) noexcept
{
    const pe::OptionalHeaderLayout* layout = pe::FindOptionalHeaderLayout(magic);
    return layout && TakesPeFields(ntHeadersOffset, sections, optionalHeaderSize, *layout, directories, 0, fileSize);
}

constinit const ArchiveKind kExecutableKind = {
    "ELF, thin Mach-O and PE images and terse executables",
    "7z -tELF, 7z -tMachO, 7z -tPE, 7z -tTE",
    "the magic starting in the first 8 MiB of any file, of either width and byte order; in covered bytes in front of a "
    "room in the first 8 MiB, where a section, a segment or the table that lists them, or a PE image's resources, "
    "certificate table, COFF symbols, debug directory or debug data, reaches into the room or starts behind it "
    "(CarryElf, CarryMachO, CarryPe, CarryTerseExecutable)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
