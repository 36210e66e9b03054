// PPMd: the header of 7z's PPMd format, which names the file that the stream decompresses to.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (little-endian): the signature, attributes at 4, a word at 8 of the model's order less one (bits 0 to 3),
// its memory in MiB less one (4 to 11) and the variant (12 to 15), the name's length at 10, a DOS time and date, then
// the name. 7z, told no type, finds the signature in the first 8 MiB of a file that it does not recognise, and told
// -tppmd in any file, and writes a file of that name, empty where the stream behind does not decode. unar takes it
// only where it starts the file.
constexpr std::uint8_t kPpmdSignature[] = {0x8F, 0xAF, 0xAC, 0x84};
constexpr std::size_t kInfoField = 8;
constexpr std::size_t kNameLengthField = 10;
constexpr std::size_t kHeaderSize = 16;
constexpr std::uint16_t kOrderMask = 0x000F;
constexpr unsigned kVariantShift = 12;
/// Variants G, H and I, the ones whose streams unar or 7z decode.
constexpr std::uint16_t kVariantG = 6;
constexpr std::uint16_t kVariantH = 7;
constexpr std::uint16_t kVariantI = 8;
/// The last variant that 7z opens in a file that the header starts, writing a file of its name, empty but for H and I.
constexpr std::uint16_t kLastVariantOpenedAtStart = 11;
/// Variant I keeps the model's restore method in the name length's top two bits, of which 7z takes methods 0 and 1,
/// and in a file that the header starts 0 to 2, as it does for the variants above I; unar takes any there. The
/// variants below I have no such bits.
constexpr std::uint16_t kRestoreMethodBits = 0xC000;
constexpr std::uint16_t kRestoreMethodRestart = 0x4000;
constexpr std::uint16_t kRestoreMethodReserved = 0xC000;
/// The longest name that 7z takes.
constexpr std::uint16_t kLongestName = 0x200;
/// The bytes of the stream that 7z wants behind the name.
constexpr std::uint64_t kLeastStream = 4;

std::uint16_t PpmdVariant(vyr::ByteRange header) noexcept
{
    return static_cast<std::uint16_t>(vyr::LoadLe<std::uint16_t>(header, kInfoField) >> kVariantShift);
}

/// The name's length as the readers read it from the header's word of `info` and its length field, the restore
/// method's bits left out from variant I on.
std::uint16_t NameLength(std::uint16_t info, std::uint16_t length) noexcept
{
    return (info >> kVariantShift) >= kVariantI ? static_cast<std::uint16_t>(length & ~kRestoreMethodBits) : length;
}

std::uint16_t PpmdNameLength(vyr::ByteRange header) noexcept
{
    return NameLength(vyr::LoadLe<std::uint16_t>(header, kInfoField),
                      vyr::LoadLe<std::uint16_t>(header, kNameLengthField));
}

std::uint16_t PpmdRestoreMethod(vyr::ByteRange header) noexcept
{
    return PpmdVariant(header) >= kVariantI
               ? static_cast<std::uint16_t>(vyr::LoadLe<std::uint16_t>(header, kNameLengthField) & kRestoreMethodBits)
               : 0;
}

/// Whether 7z takes the header that starts `header` (kHeaderSize bytes) where it looks for it behind a file's start.
/// Measured on mutations of every field of the header, variants H and I: 7z takes the two variants, an order of 2 or
/// more (a field of 1 or more), any memory size, attributes, time and date, a name of up to 512 bytes of any bytes
/// (NULs too, or none), with a restore method of 0 or 1 in variant I; it writes the named file whatever the stream
/// holds.
bool PpmdHeaderTaken(vyr::ByteRange header) noexcept
{
    const auto variant = PpmdVariant(header);
    if ((variant != kVariantH && variant != kVariantI) ||
        (vyr::LoadLe<std::uint16_t>(header, kInfoField) & kOrderMask) == 0)
        return false;
    const auto restoreMethod = PpmdRestoreMethod(header);
    return (restoreMethod == 0 || restoreMethod == kRestoreMethodRestart) && PpmdNameLength(header) <= kLongestName;
}

/// Whether a reader takes the header that starts a file of `fileSize` bytes, where readers open the file by it rather
/// than look for it. Measured so at a file's start: unar takes any variant, order and restore method with a name of a
/// byte or more that lies within the file, whatever follows (it writes the named file, decoding the stream of variants
/// G, H and I); 7z takes variants G to 11 of any order with a name of up to 512 bytes, or none, within the file, and a
/// restore method of 0 to 2 from variant I on (it decodes H and I).
bool PpmdHeaderTakenAtStart(vyr::ByteRange header, std::uint64_t fileSize) noexcept
{
    const auto variant = PpmdVariant(header);
    const auto nameLength = PpmdNameLength(header);
    if (!vyr::RangeFits(0, kHeaderSize + nameLength, fileSize))
        return false;
    return nameLength != 0 || (variant >= kVariantG && variant <= kLastVariantOpenedAtStart &&
                               PpmdRestoreMethod(header) != kRestoreMethodReserved);
}

/// A header that 7z takes, with at least four bytes in the file behind the name; at a file's start, one that unar or
/// 7z takes there.
vyr::result_t DetectPpmd(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kHeaderSize);
    if (!header)
        return vyr::sFalse;
    if (probe.position == 0 && PpmdHeaderTakenAtStart(*header, probe.fileSize))
        return vyr::sOK;
    return Found(PpmdHeaderTaken(*header) &&
                 vyr::RangeFits(probe.position, kHeaderSize + PpmdNameLength(*header) + kLeastStream, probe.fileSize));
}

/// A header that 7z takes whose fixed part lies whole in covered bytes in front of a room: 7z and 7z -tppmd decode the
/// stream behind the name on through whatever follows, covered bytes and the room, until the model decodes the mark
/// of its end or meets an error, and write what it decodes; so does unar, of variants G, H and I, where the header
/// starts the file. No sizes tell where that is: only decoding does, with the model and the range decoder of the
/// header's variant, which the search does not hold. So it counts however far in front of the room it lies, missing
/// that evidence, as 7z finds it (in the first 8 MiB of a file); a chance header that 7z takes (its signature,
/// variant, order and name's length) lies in covered bytes about once in 3 * 10^12 bytes, so once in some 370,000
/// files of 8 MiB, and no signed format starts with the signature. A header whose name reaches the room the search
/// judges by its signature (PpmdHeaderExtent).
bool CarryPpmd(const CarriedHeader& header)
{
    if (header.toRoom < kHeaderSize || header.held.size() < kHeaderSize)
        return false;
    const vyr::ByteRange fixed = header.held.first(kHeaderSize);
    const auto variant = PpmdVariant(fixed);
    const bool decodedAtStart = header.position == 0 && variant >= kVariantG && variant <= kVariantI &&
                                PpmdHeaderTakenAtStart(fixed, header.fileSize);
    return decodedAtStart || PpmdHeaderTaken(fixed);
}

/// 7z reads the header and the name of its length before it writes the file.
std::uint64_t PpmdHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint16_t> info = HeldField<std::uint16_t>(held, at + kInfoField);
    const std::optional<std::uint16_t> name = HeldField<std::uint16_t>(held, at + kNameLengthField);
    return info && name ? WithinSearch(kHeaderSize + NameLength(*info, *name)) : kHeaderUnseen;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ppmd, kPpmdSignature, DetectPpmd, 0, SevenZipSearchReach, kReachBefore, 0, 0, CarryPpmd,
     UINT64_MAX, PpmdHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kPpmdKind = {
    "PPMd",
    "7z -tppmd; 7z in a file that it does not recognise; unar at a file's start",
    "the signature starting in the first 8 MiB of any file, the header and its name within the file; in covered bytes "
    "in front of a room in the first 8 MiB of any file, a header that 7z takes however far in front, and one of "
    "variant G, H or I that starts the file, as 7z and unar decode the stream on through whatever follows until the "
    "model ends it (CarryPpmd)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
