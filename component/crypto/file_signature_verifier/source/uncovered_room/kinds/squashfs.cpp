// squashfs: a superblock of a known major version, in either byte order.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// squashfs: the superblock's magic, in either byte order, and the major version at 28, from 1 to 4.
constexpr std::uint8_t kSquashfsLeMagic[] = {'h', 's', 'q', 's'};
constexpr std::uint8_t kSquashfsBeMagic[] = {'s', 'q', 's', 'h'};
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
