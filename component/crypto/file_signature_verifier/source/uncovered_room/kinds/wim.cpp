// WIM: a header of a version, size, compressor, chunk size and part that 7z takes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <bit>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// WIM: the header's magic of eight bytes, and the fields behind it that 7z checks.
constexpr std::uint8_t kWimMagic[] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};
constexpr std::size_t kHeaderSizeField = 8;
constexpr std::size_t kVersionField = 12;
constexpr std::size_t kFlagsField = 16;
constexpr std::size_t kChunkSizeField = 20;
constexpr std::size_t kPartField = 40;
constexpr std::size_t kPartsField = 42;
constexpr std::size_t kFieldsRead = kPartsField + sizeof(std::uint16_t);
constexpr std::uint32_t kHeaderSize = 208;
/// The versions whose header is the one of kHeaderSize bytes: 1.13 and later, and solid images (0xE00).
constexpr std::uint32_t kFirstVersion = 0x10D00;
constexpr std::uint32_t kSolidVersion = 0xE00;
/// Versions 1.09 to 1.12 lay the header out otherwise.
constexpr std::uint32_t kFirstOldVersion = 0x10900;
/// The flag of compressed resources, which 7z takes only with a compressor that it knows: XPRESS, LZX, LZMS or the
/// second XPRESS.
constexpr std::uint32_t kCompressedFlag = 0x00000002;
constexpr std::uint32_t kKnownCompressors = 0x00020000 | 0x00040000 | 0x00080000 | 0x00200000;
/// The smallest chunk that 7z reads; no chunk size at all stands for the usual one.
constexpr std::uint32_t kSmallestChunk = 0x1000;

/// Measured on mutations of every field of the header that wimcapture writes: 7z takes a header of kHeaderSize bytes
/// of a version from kFirstVersion up or the solid one, compressed resources only of a compressor that it knows,
/// chunks of a power of two from kSmallestChunk up, or none stated, and the first part of any number of them; any
/// GUID, count of images and boot index, and reads the resource headers against what they name. A header of the
/// older versions, which no tool at hand writes, counts by its version alone: 7z reads those in a layout of their own
/// (it opens the header that wimcapture writes under them, with its chunk size or without, as a WIM it cannot read),
/// which no image here shows.
vyr::result_t DetectWim(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kFieldsRead);
    if (!header)
        return vyr::sFalse;
    const auto version = vyr::LoadLe<std::uint32_t>(*header, kVersionField);
    if (version >= kFirstOldVersion && version < kFirstVersion)
        return vyr::sOK;
    const auto flags = vyr::LoadLe<std::uint32_t>(*header, kFlagsField);
    const auto chunk = vyr::LoadLe<std::uint32_t>(*header, kChunkSizeField);
    return Found((version >= kFirstVersion || version == kSolidVersion) &&
                 vyr::LoadLe<std::uint32_t>(*header, kHeaderSizeField) == kHeaderSize &&
                 ((flags & kCompressedFlag) == 0 || (flags & kKnownCompressors) != 0) &&
                 (chunk == 0 || (chunk >= kSmallestChunk && std::has_single_bit(chunk))) &&
                 vyr::LoadLe<std::uint16_t>(*header, kPartField) == 1 &&
                 vyr::LoadLe<std::uint16_t>(*header, kPartsField) != 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Wim, kWimMagic, DetectWim, 0, SevenZipSearchReach, HeaderBefore(kHeaderSize)},
};

} // namespace

constinit const ArchiveKind kWimKind = {
    "WIM",
    "7z, told no type, in a file that it does not recognise",
    "the magic starting in the first 8 MiB of such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
