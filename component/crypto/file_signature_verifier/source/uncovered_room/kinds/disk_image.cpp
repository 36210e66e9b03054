// UDIF disk image: a trailer of version 4 and 512 bytes whose forks and property list lie in front of it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDIF disk image (the trailer of a DMG, big-endian): "koly", a version, the trailer's size, and further on the
// offsets and lengths of the data fork, of the resource fork and of the property list that describes the image's
// partitions, each from the start of the file.
constexpr std::uint8_t kDiskImageMagic[] = {'k', 'o', 'l', 'y'};
constexpr std::size_t kDiskImageVersionField = 4;
constexpr std::size_t kDiskImageTrailerSizeField = 8;
constexpr std::uint32_t kDiskImageVersion = 4;
constexpr std::uint32_t kDiskImageTrailerSize = 512;
constexpr std::size_t kDiskImageDataForkField = 0x18;
constexpr std::size_t kDiskImageResourceForkField = 0x28;
constexpr std::size_t kDiskImagePropertyListField = 0xD8;
constexpr std::size_t kDiskImageRangesEnd = kDiskImagePropertyListField + 2 * sizeof(std::uint64_t);
/// The fewest bytes of a property list that 7z takes: the base64 text of the 204-byte header of one partition's block
/// table ("mish"), which it wants whole, alone; the markup around it only adds.
constexpr std::uint64_t kDiskImageBlockTableHeaderSize = 204;
constexpr std::uint64_t kDiskImageShortestPropertyList = kDiskImageBlockTableHeaderSize / 3 * 4;
/// Where the property list has no bytes, 7z reads the block table from the resource fork instead: its header of 256
/// bytes, then the data that holds the table and the map that names it, so a fork of the header alone holds none.
constexpr std::uint64_t kDiskImageResourceForkHeaderSize = 0x100;

/// Plain `7z x`, and 7z with -tdmg, open a UDIF disk image by its trailer, even in a Mach-O image or a file that is
/// only a signature: a trailer that lies last in the file, or one that its search finds (kSevenZipSearchEnd) with any
/// bytes behind it. It takes a trailer of version 4 and of 512 bytes whose data fork, resource fork and property list
/// each end at the trailer or in front of it (offsets from the file's start, the sums not wrapping), the property list
/// of at least kDiskImageShortestPropertyList bytes, or of none and a resource fork longer than its header, from which
/// it then reads the block table; it reads no other field of it. It also wants the property list's text to parse whole
/// as XML, its root a `plist` whose resource fork's `blkx` array holds a block table that it takes (a leading NUL or
/// text behind the root makes it write nothing): a forger writes that text as he likes, so the search reads none of it.
vyr::result_t DetectDiskImage(const ArchiveProbe& probe)
{
    const std::uint64_t trailerAt = probe.position;
    return MatchRecord<kDiskImageRangesEnd>(probe, probe.position, [trailerAt](vyr::ByteRange trailer) {
        if (vyr::LoadBe<std::uint32_t>(trailer, kDiskImageVersionField) != kDiskImageVersion ||
            vyr::LoadBe<std::uint32_t>(trailer, kDiskImageTrailerSizeField) != kDiskImageTrailerSize)
            return false;
        const auto inFront = [&](std::size_t field) {
            const auto offset = vyr::LoadBe<std::uint64_t>(trailer, field);
            const auto length = vyr::LoadBe<std::uint64_t>(trailer, field + sizeof(std::uint64_t));
            return offset <= trailerAt && length <= trailerAt - offset;
        };
        constexpr std::array<std::size_t, 3> kRanges = {kDiskImageDataForkField, kDiskImageResourceForkField,
                                                        kDiskImagePropertyListField};
        const auto propertyList =
            vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField + sizeof(std::uint64_t));
        const auto resourceFork =
            vyr::LoadBe<std::uint64_t>(trailer, kDiskImageResourceForkField + sizeof(std::uint64_t));
        return std::all_of(kRanges.begin(), kRanges.end(), inFront) &&
               (propertyList >= kDiskImageShortestPropertyList ||
                (propertyList == 0 && resourceFork > kDiskImageResourceForkHeaderSize));
    });
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The trailer
// starts with its magic, and the data that it places in front of it may lie in covered bytes.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::DiskImage, kDiskImageMagic, DetectDiskImage, 0, SevenZipSearchReach,
     HeaderBefore(kDiskImageRangesEnd), 0, kDiskImageTrailerSize},
};

} // namespace

constinit const ArchiveKind kDiskImageKind = {
    "UDIF disk image",
    "7z, 7z -tdmg",
    "a trailer that ends the file, or starts in its first 8 MiB with any bytes behind it; version, trailer size, and "
    "the data fork, resource fork and property list (of at least 272 bytes, or of none with a resource fork longer "
    "than "
    "its 256-byte header) each in front of the trailer",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
