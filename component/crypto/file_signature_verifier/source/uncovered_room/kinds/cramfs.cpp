// cramfs: a superblock of either byte order, of the first version, or of the second with a size and counts 7z takes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// cramfs: the superblock's signature at 16, in front of which lie its magic, in either byte order, its size and its
// flags, and behind which lie the count of files, each in the magic's order.
constexpr std::uint8_t kCramfsSignature[] = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's',
                                             'e', 'd', ' ', 'R', 'O', 'M', 'F', 'S'};
constexpr std::size_t kCramfsSignatureField = 16;
constexpr std::size_t kCramfsSizeField = 4;
constexpr std::size_t kCramfsFlagsField = 8;
constexpr std::size_t kCramfsFilesField = 44;
constexpr std::size_t kCramfsFieldsRead = kCramfsFilesField + sizeof(std::uint32_t);
constexpr std::uint32_t kCramfsMagic = 0x28CD3D45;
/// The flag of the second version, whose superblock states the image's size and counts, which 7z then checks.
constexpr std::uint32_t kCramfsVersion2 = 0x00000001;
/// A flag that 7z refuses in an image of the second version.
constexpr std::uint32_t kCramfsRefusedFlag = 0x00008000;
/// The largest image and the most files that 7z takes in an image of the second version.
constexpr std::uint32_t kCramfsLargestSize = (256 + 16) << 20;
constexpr std::uint32_t kCramfsMostFiles = 1 << 19;

/// Measured on mutations of every field of the superblocks that mkfs.cramfs writes in either byte order: 7z takes any
/// CRC, and an image of the first version whatever its size, flags and counts; of the second it wants a size of 1 to
/// kCramfsLargestSize bytes (reading the root and the entries against it, so that how small it may be depends on
/// them), no kCramfsRefusedFlag and at most kCramfsMostFiles files.
/// What 7z makes of a superblock's fields, of kCramfsFieldsRead bytes.
enum class Superblock : std::uint8_t
{
    Refused,
    FirstVersion,
    SecondVersion,
};

Superblock ReadSuperblock(vyr::ByteRange fields, std::uint32_t& size) noexcept
{
    const bool little = vyr::LoadLe<std::uint32_t>(fields, 0) == kCramfsMagic;
    if (!little && vyr::LoadBe<std::uint32_t>(fields, 0) != kCramfsMagic)
        return Superblock::Refused;
    const auto load = [little, fields](std::size_t at) {
        return little ? vyr::LoadLe<std::uint32_t>(fields, at) : vyr::LoadBe<std::uint32_t>(fields, at);
    };
    const std::uint32_t flags = load(kCramfsFlagsField);
    if ((flags & kCramfsVersion2) == 0)
        return Superblock::FirstVersion;
    size = load(kCramfsSizeField);
    return (flags & kCramfsRefusedFlag) == 0 && size != 0 && size <= kCramfsLargestSize &&
                   load(kCramfsFilesField) <= kCramfsMostFiles
               ? Superblock::SecondVersion
               : Superblock::Refused;
}

vyr::result_t DetectCramfs(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kCramfsFieldsRead> read{};
    vyr::ByteRange fields;
    const vyr::result_t found = Around(probe, kCramfsSignatureField, read, fields);
    if (found != vyr::sOK)
        return found;
    std::uint32_t size = 0;
    return Found(ReadSuperblock(fields, size) != Superblock::Refused);
}

/// An image whose superblock lies whole in covered bytes in front of a room, which 7z takes (DetectCramfs). 7z reads
/// the root's and each folder's entries and each file's block pointers and blocks where the inodes place them, and
/// writes every block that inflates, up to the first that does not; the image's CRC it checks over the room too but
/// writes the files all the same where it fails, and a forger who writes the room keeps it by four bytes of the
/// padding. In an image of the second version it reads nothing past the size that the superblock states: it writes
/// nothing of a file whose pointer, or a folder none of whose entries, lie past it, whatever the file holds behind
/// (measured on mkfs.cramfs's images, their size cut inside a file's blocks and a pointer moved past it, the CRC right
/// and wrong, behind 0 and 4 KiB of a part and in a signed image's overlay). So such an image reaches the room where
/// its size runs on into it; an image of the first version, which states no size, 7z reads by its pointers as far as
/// the file goes, which the carry does not walk: it counts, as no tool at hand writes one.
bool CarryCramfs(const CarriedHeader& carried)
{
    const vyr::ByteRange bytes = CarriedBytes(carried);
    if (bytes.size() < kCramfsFieldsRead)
        return false;
    std::uint32_t size = 0;
    const Superblock superblock = ReadSuperblock(bytes.first(kCramfsFieldsRead), size);
    return superblock == Superblock::FirstVersion || (superblock == Superblock::SecondVersion && size > carried.toRoom);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cramfs, kCramfsSignature, DetectCramfs, kCramfsSignatureField, SevenZipSearchReach,
     HeaderBefore(kCramfsFieldsRead - kCramfsSignatureField), 0, 0, CarryCramfs, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kCramfsKind = {
    "cramfs",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "the signature at 16 starting in the first 8 MiB of any file; in covered bytes in front of a room in the first 8 "
    "MiB, where the size that a superblock of the second version states runs on into the room, and for one of the "
    "first version wherever it lies (CarryCramfs)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
