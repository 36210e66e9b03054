// Universal (fat) Mach-O binaries: the header and the table of the images it holds, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (big-endian): the magic and the count of images at 4, then an entry of 20 bytes for each: the CPU type,
// the CPU subtype, the image's offset and size, and its alignment as a power of two. 7z takes the same header with its
// fields little-endian behind a magic of its own, as it stands in the file.
constexpr std::uint8_t kUniversalMagic[] = {0xCA, 0xFE, 0xBA, 0xBE};
constexpr std::uint8_t kLittleEndianUniversalMagic[] = {0xB9, 0xFA, 0xF1, 0x0E};
constexpr std::size_t kImagesField = 4;
constexpr std::size_t kEntriesField = 8;
constexpr std::size_t kEntrySize = 20;
constexpr std::size_t kSubtypeField = 4;
constexpr std::size_t kOffsetField = 8;
constexpr std::size_t kSizeField = 12;
constexpr std::size_t kAlignField = 16;
constexpr std::uint32_t kMostImages = 6;
/// A CPU type is a number below 256 with the flag of 64-bit code at most; a subtype one below 256 with the flag of
/// 64-bit libraries at most; an alignment at most 2^31.
constexpr std::uint32_t kCpuTypeOtherBits = 0xFEFFFF00;
constexpr std::uint32_t kSubtypeOtherBits = 0x7FFFFF00;
constexpr std::uint32_t kLargestAlign = 31;

/// 7z, told no type, finds the header anywhere in a file that it does not recognise and writes out each image, whatever
/// it holds; at the start of a file only where an image reaches the file's end. Measured on mutations of every field:
/// one to six images, each of a CPU type and subtype as above, an offset and a size that are not zero and an alignment
/// of at most 31; a Java class file, which starts with the same magic, states a version of 45 or more where the count
/// stands. The little-endian header it takes by the same rules.
template <bool kBigEndian>
vyr::result_t DetectUniversalBinary(const ArchiveProbe& probe)
{
    const auto load = [](vyr::ByteRange bytes, std::size_t at) {
        return kBigEndian ? vyr::LoadBe<std::uint32_t>(bytes, at) : vyr::LoadLe<std::uint32_t>(bytes, at);
    };
    const auto front = Front(probe, kEntriesField);
    if (!front)
        return vyr::sFalse;
    const auto images = load(*front, kImagesField);
    if (images == 0 || images > kMostImages)
        return vyr::sFalse;
    const auto header = Front(probe, kEntriesField + images * kEntrySize);
    if (!header)
        return vyr::sFalse;
    std::uint64_t end = 0;
    for (std::size_t index = 0; index < images; ++index)
    {
        const vyr::ByteRange entry = header->subspan(kEntriesField + index * kEntrySize, kEntrySize);
        const std::uint64_t offset = load(entry, kOffsetField);
        const std::uint64_t size = load(entry, kSizeField);
        if ((load(entry, 0) & kCpuTypeOtherBits) != 0 || (load(entry, kSubtypeField) & kSubtypeOtherBits) != 0 ||
            offset == 0 || size == 0 || load(entry, kAlignField) > kLargestAlign)
            return vyr::sFalse;
        end = std::max(end, offset + size);
    }
    return Found(probe.position != 0 || end >= probe.fileSize);
}

/// The header and its table of images, of the count at 4.
template <bool BigEndian>
std::uint64_t UniversalBinaryExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint32_t> images = HeldField<std::uint32_t, BigEndian>(held, at + kImagesField);
    return images ? WithinSearch(kEntriesField + std::uint64_t{*images} * kEntrySize) : kHeaderUnseen;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::UniversalBinary, kUniversalMagic, DetectUniversalBinary<true>, 0, SevenZipSearchReach,
     kReachBefore, 0, 0, nullptr, 0, UniversalBinaryExtent<true>},
    {UncoveredArchive::UniversalBinary, kLittleEndianUniversalMagic, DetectUniversalBinary<false>, 0,
     SevenZipSearchReach, kReachBefore, 0, 0, nullptr, 0, UniversalBinaryExtent<false>},
};

} // namespace

constinit const ArchiveKind kUniversalBinaryKind = {
    "universal Mach-O binary",
    "7z, told no type, in a file that it does not recognise",
    "the magic starting in the first 8 MiB of such a file, of either byte order; at its start where an image reaches "
    "its end",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
