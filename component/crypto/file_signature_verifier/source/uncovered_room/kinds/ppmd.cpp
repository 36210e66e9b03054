// PPMd: the header of 7z's PPMd format, which names the file that the stream decompresses to.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (little-endian): the signature, attributes at 4, a word at 8 of the model's order less one (bits 0 to 3),
// its memory in MiB less one (4 to 11) and the variant (12 to 15), the name's length at 10, a DOS time and date, then
// the name. 7z, told no type, finds the signature in the first 8 MiB of a file that it does not recognise, and told
// -tppmd in any file, and writes a file of that name, empty where the stream behind does not decode.
constexpr std::uint8_t kPpmdSignature[] = {0x8F, 0xAF, 0xAC, 0x84};
constexpr std::size_t kInfoField = 8;
constexpr std::size_t kNameLengthField = 10;
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint16_t kOrderMask = 0x000F;
constexpr unsigned kVariantShift = 12;
/// Variants H and I.
constexpr std::uint16_t kVariantH = 7;
constexpr std::uint16_t kVariantI = 8;
/// Variant I keeps the model's restore method in the name length's top two bits, of which 7z takes methods 0 and 1;
/// variant H has no such bits.
constexpr std::uint16_t kRestoreMethodBits = 0xC000;
constexpr std::uint16_t kRestoreMethodRestart = 0x4000;
/// The longest name that 7z takes.
constexpr std::uint16_t kLongestName = 0x200;
/// The bytes of the stream that 7z wants behind the name.
constexpr std::uint64_t kLeastStream = 4;

/// Whether 7z takes the header that starts `header` (kHeaderSize bytes), whose name is then `nameLength` bytes long.
/// Measured on mutations of every field of the header, variants H and I: 7z takes the two variants, an order of 2 or
/// more (a field of 1 or more), any memory size, attributes, time and date, a name of up to 512 bytes of any bytes
/// (NULs too, or none), with a restore method of 0 or 1 in variant I; it writes the named file whatever the stream
/// holds.
bool PpmdHeaderTaken(vyr::ByteRange header, std::uint16_t& nameLength) noexcept
{
    const auto info = vyr::LoadLe<std::uint16_t>(header, kInfoField);
    const auto variant = static_cast<std::uint16_t>(info >> kVariantShift);
    nameLength = vyr::LoadLe<std::uint16_t>(header, kNameLengthField);
    if ((variant != kVariantH && variant != kVariantI) || (info & kOrderMask) == 0)
        return false;
    const auto restoreMethod = static_cast<std::uint16_t>(nameLength & kRestoreMethodBits);
    if (restoreMethod != 0 && (variant == kVariantH || restoreMethod != kRestoreMethodRestart))
        return false;
    nameLength = static_cast<std::uint16_t>(nameLength & ~kRestoreMethodBits);
    return nameLength <= kLongestName;
}

/// A header that 7z takes, with at least four bytes in the file behind the name.
vyr::result_t DetectPpmd(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kHeaderSize);
    std::uint16_t nameLength = 0;
    return Found(header && PpmdHeaderTaken(*header, nameLength) &&
                 vyr::RangeFits(probe.position, kHeaderSize + nameLength + kLeastStream, probe.fileSize));
}

/// A header that 7z takes whose fixed part lies whole in covered bytes in front of a room: 7z and 7z -tppmd decode the
/// stream behind the name on through whatever follows, covered bytes and the room, until the model decodes the mark
/// of its end or meets an error, and write what it decodes. No sizes tell where that is: only decoding does, with the
/// model and the range decoder of the header's variant, which the search does not hold. So it counts however far in
/// front of the room it lies, missing that evidence, as 7z finds it (in the first 8 MiB of a file); a chance header
/// that 7z takes (its signature, variant, order and name's length) lies in covered bytes about once in 3 * 10^12
/// bytes, so once in some 370,000 files of 8 MiB. A header whose name reaches the room the search judges by its
/// signature (PpmdHeaderExtent).
bool CarryPpmd(const CarriedHeader& header)
{
    std::uint16_t nameLength = 0;
    return header.toRoom >= kHeaderSize && header.held.size() >= kHeaderSize &&
           PpmdHeaderTaken(header.held.first(kHeaderSize), nameLength);
}

/// 7z reads the header and the name of its length before it writes the file.
std::uint64_t PpmdHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint16_t> name = HeldField<std::uint16_t>(held, at + kNameLengthField);
    return name ? WithinSearch(kHeaderSize + (*name & ~kRestoreMethodBits)) : kHeaderUnseen;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ppmd, kPpmdSignature, DetectPpmd, 0, SevenZipSearchReach, kReachBefore, 0, 0, CarryPpmd,
     UINT64_MAX, PpmdHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kPpmdKind = {
    "PPMd",
    "7z -tppmd; 7z in a file that it does not recognise",
    "the signature starting in the first 8 MiB of any file, the header and its name within the file; in covered bytes "
    "in front of a room in the first 8 MiB of any file, a header that 7z takes however far in front, as 7z decodes "
    "the stream on through whatever follows until the model ends it (CarryPpmd)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
