// squashfs: a superblock of a known major version, in either byte order, under the magic of plain or of LZMA images.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// squashfs: the superblock's magic, in either byte order, and the major version at 28, from 1 to 4. 7z also takes the
// magic that marks an LZMA image ("shsq", and "qshs" big-endian) and reads the rest as it reads any image, so a
// mksquashfs image of stored data under that magic has its files written out.
constexpr std::uint8_t kSquashfsLeMagic[] = {'h', 's', 'q', 's'};
constexpr std::uint8_t kSquashfsBeMagic[] = {'s', 'q', 's', 'h'};
constexpr std::uint8_t kSquashfsLzmaLeMagic[] = {'s', 'h', 's', 'q'};
constexpr std::uint8_t kSquashfsLzmaBeMagic[] = {'q', 's', 'h', 's'};
constexpr std::size_t kSquashfsMajorField = 28;
constexpr std::uint16_t kSquashfsLatestMajor = 4;

template <bool BigEndian>
vyr::result_t DetectSquashfs(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSquashfsMajorField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto major = BigEndian ? vyr::LoadBe<std::uint16_t>(*header, kSquashfsMajorField)
                                 : vyr::LoadLe<std::uint16_t>(*header, kSquashfsMajorField);
    return Found(major >= 1 && major <= kSquashfsLatestMajor);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Squashfs, kSquashfsLeMagic, DetectSquashfs<false>},
    {UncoveredArchive::Squashfs, kSquashfsBeMagic, DetectSquashfs<true>},
    {UncoveredArchive::Squashfs, kSquashfsLzmaLeMagic, DetectSquashfs<false>},
    {UncoveredArchive::Squashfs, kSquashfsLzmaBeMagic, DetectSquashfs<true>},
};

} // namespace

constinit const ArchiveKind kSquashfsKind = {
    "squashfs",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
