// UDF: the first descriptor of a volume recognition sequence, and the anchor volume descriptor pointer at sector 256
// of 2048-byte or 512-byte blocks.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDF: the volume recognition sequence's first descriptor, "BEA01" of type 0 and version 1, whose next byte is zero,
// 16 sectors of 2048 bytes into the volume (ECMA-167 2/8.3).
constexpr std::uint8_t kUdfMagic[] = {0, 'B', 'E', 'A', '0', '1', 1};
/// 7z opens a UDF volume too where an ISO 9660 primary volume descriptor's type and identifier stand there instead, as
/// in a bridge image that genisoimage -udf writes, whose sequence starts in a later sector: the rest of that descriptor
/// it reads as nothing, so a volume whose descriptor ISO 9660's readers refuse still opens by its anchor.
constexpr std::uint8_t kUdfBridgeMagic[] = {1, 'C', 'D', '0', '0', '1'};
constexpr std::uint64_t kUdfSector = 2048;
constexpr std::uint64_t kUdfRecognitionAt = 16 * kUdfSector;

// The anchor volume descriptor pointer at sector 256 (ECMA-167 3/10.2): a descriptor tag (3/7.2) of identifier 2, of
// version 2 or 3, whose checksum at 4 is the sum of its other 15 bytes, whose reserved byte at 5 is zero, whose CRC at
// 8 is the CRC-16 of the `crc length` bytes behind the tag, and whose location at 12 is its own sector.
constexpr std::uint64_t kUdfAnchorSector = 256;
constexpr std::uint64_t kUdfAnchorAt = kUdfAnchorSector * kUdfSector;
/// 7z reads the anchor at sector 256 of blocks of 2048 bytes and of 512 bytes, as mkudffs --blocksize=512 writes a
/// volume for a disk; a volume of 1024-byte or 4096-byte blocks it does not open, nor one whose only anchors are those
/// near its end. The recognition sequence stands 32 KiB in whatever the block size.
constexpr std::uint64_t kUdfSmallBlock = 512;
constexpr std::uint64_t kUdfSmallAnchorAt = kUdfAnchorSector * kUdfSmallBlock;
constexpr std::uint64_t kUdfBlockSizes[] = {kUdfSector, kUdfSmallBlock};
constexpr std::uint16_t kUdfAnchorIdentifier = 2;
// The tag's identifier and version, by which the search finds an anchor at the start of a file.
constexpr std::uint8_t kUdfAnchorMagic2[] = {2, 0, 2, 0};
constexpr std::uint8_t kUdfAnchorMagic3[] = {2, 0, 3, 0};
constexpr std::size_t kUdfTagSize = 16;
constexpr std::size_t kUdfVersionField = 2;
constexpr std::size_t kUdfChecksumField = 4;
constexpr std::size_t kUdfReservedField = 5;
constexpr std::size_t kUdfCrcField = 8;
constexpr std::size_t kUdfCrcLengthField = 10;
constexpr std::size_t kUdfLocationField = 12;

/// Whether the volume that starts at `volume`, of blocks of `block` bytes, has the anchor that 7z takes. A CRC over
/// more bytes than a check reads counts unchecked.
vyr::result_t HasUdfAnchorOfBlock(const ArchiveProbe& probe, std::uint64_t volume, std::uint64_t block)
{
    std::array<std::uint8_t, kCheckReach> read;
    const std::uint64_t at = volume + kUdfAnchorSector * block;
    vyr::ByteRange tag;
    const vyr::result_t found = At(probe, at, vyr::MutableByteRange(read).first(kUdfTagSize), tag);
    if (found != vyr::sOK)
        return found;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kUdfTagSize; ++i)
        sum = static_cast<std::uint8_t>(sum + (i == kUdfChecksumField ? 0 : tag[i]));
    const auto version = vyr::LoadLe<std::uint16_t>(tag, kUdfVersionField);
    if (vyr::LoadLe<std::uint16_t>(tag) != kUdfAnchorIdentifier || (version != 2 && version != 3) ||
        tag[kUdfChecksumField] != sum || tag[kUdfReservedField] != 0 ||
        vyr::LoadLe<std::uint32_t>(tag, kUdfLocationField) != kUdfAnchorSector)
        return vyr::sFalse;
    const std::uint16_t crc = vyr::LoadLe<std::uint16_t>(tag, kUdfCrcField);
    const std::size_t length = vyr::LoadLe<std::uint16_t>(tag, kUdfCrcLengthField);
    if (kUdfTagSize + length > kCheckReach)
        return vyr::sOK;
    vyr::ByteRange body;
    const vyr::result_t read_body = At(probe, at + kUdfTagSize, vyr::MutableByteRange(read).first(length), body);
    if (read_body != vyr::sOK)
        return read_body;
    return Found(ItuCrc16(body) == crc);
}

/// Whether the volume that starts at `volume` has the anchor that 7z takes at any block size that it reads.
vyr::result_t HasUdfAnchor(const ArchiveProbe& probe, std::uint64_t volume)
{
    for (const std::uint64_t block : kUdfBlockSizes)
    {
        const vyr::result_t found = HasUdfAnchorOfBlock(probe, volume, block);
        if (found != vyr::sFalse)
            return found;
    }
    return vyr::sFalse;
}

/// 7z, told `-tudf` in any file or told no type in a file that it does not recognise, finds a volume by the descriptor
/// 16 sectors into it, up to 8 MiB into the file, and opens it where its anchor holds, whatever else the recognition
/// sequence holds; at the start of a file it reads the anchor without one. Measured on mutations of every field of the
/// sequence and of the anchor, of a volume that genisoimage made, with the sequence's descriptors moved, left out and
/// put in front of each other: the descriptor 16 sectors in is "BEA01" of type 0 and version 1 whose next byte is
/// zero, or "CD001" of type 1 and any version (kUdfBridgeMagic); the descriptors behind it (NSR02, NSR03, TEA01, more
/// of ISO 9660's), any bytes in it behind its identifier and the anchor's serial count for nothing. In a signed file's
/// room only `-tudf` takes one; in a part that readers write out, 7z told no type.
vyr::result_t DetectUdf(const ArchiveProbe& probe)
{
    const auto header = Front(probe, sizeof kUdfMagic + 1);
    if (!header || (*header)[sizeof kUdfMagic] != 0 || probe.position < kUdfRecognitionAt)
        return vyr::sFalse;
    return HasUdfAnchor(probe, probe.position - kUdfRecognitionAt);
}

vyr::result_t DetectUdfBridge(const ArchiveProbe& probe)
{
    if (probe.position < kUdfRecognitionAt)
        return vyr::sFalse;
    return HasUdfAnchor(probe, probe.position - kUdfRecognitionAt);
}

/// Only at the start of the file.
std::uint64_t UdfAnchorReach(bool /*executable*/)
{
    return kUdfAnchorAt + 1;
}

std::uint64_t UdfSmallAnchorReach(bool /*executable*/)
{
    return kUdfSmallAnchorAt + 1;
}

vyr::result_t DetectUdfAnchor(const ArchiveProbe& probe)
{
    return probe.position == kUdfAnchorAt ? HasUdfAnchorOfBlock(probe, 0, kUdfSector) : vyr::sFalse;
}

vyr::result_t DetectUdfSmallAnchor(const ArchiveProbe& probe)
{
    return probe.position == kUdfSmallAnchorAt ? HasUdfAnchorOfBlock(probe, 0, kUdfSmallBlock) : vyr::sFalse;
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The system area
// in front of it is read as nothing: it may lie in covered bytes, the descriptor in the room.
constexpr SignedArchiveDetector kDetectors[] = {
    // A descriptor's identifier and version; an anchor's tag.
    {UncoveredArchive::Udf, kUdfMagic, DetectUdf, kUdfRecognitionAt, SevenZipSearchReach,
     HeaderBefore(sizeof kUdfMagic + 1)},
    {UncoveredArchive::Udf, kUdfBridgeMagic, DetectUdfBridge, kUdfRecognitionAt, SevenZipSearchReach,
     HeaderBefore(sizeof kUdfBridgeMagic + 1)},
    {UncoveredArchive::Udf, kUdfAnchorMagic2, DetectUdfAnchor, kUdfAnchorAt, UdfAnchorReach, HeaderBefore(kUdfTagSize)},
    {UncoveredArchive::Udf, kUdfAnchorMagic3, DetectUdfAnchor, kUdfAnchorAt, UdfAnchorReach, HeaderBefore(kUdfTagSize)},
    {UncoveredArchive::Udf, kUdfAnchorMagic2, DetectUdfSmallAnchor, kUdfSmallAnchorAt, UdfSmallAnchorReach,
     HeaderBefore(kUdfTagSize)},
    {UncoveredArchive::Udf, kUdfAnchorMagic3, DetectUdfSmallAnchor, kUdfSmallAnchorAt, UdfSmallAnchorReach,
     HeaderBefore(kUdfTagSize)},
};

} // namespace

constinit const ArchiveKind kUdfKind = {
    "UDF",
    "7z -tudf; 7z in a file that it does not recognise",
    "the recognition sequence's first descriptor, or an ISO 9660 primary descriptor's type and identifier in its "
    "place, in the first 8 MiB of any file, with the anchor 256 sectors of 2048 or of 512 bytes into the volume; the "
    "anchor alone at the start of the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
