// NSIS: an installer's first header, whose flags and header length 7z and unar take.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// NSIS: the first header: its flags, then its signature, the header's length and that of all the data behind it.
constexpr std::uint8_t kNsisMagic[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                       's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::size_t kNsisMagicField = 4;
constexpr std::size_t kNsisHeaderLengthField = 20;
/// The first header's size. Behind it lies the length of the header that follows (whose top bit says that it is
/// compressed), or the first bytes of the one stream that a solid installer compresses everything into.
constexpr std::size_t kNsisFirstHeaderSize = 28;
/// The flags of which 7z takes only the low four; unar takes any but the uninstaller's.
constexpr std::uint32_t kNsisKnownFlags = 0x0F;
constexpr std::uint32_t kNsisUninstallFlag = 0x02;
/// unar finds it at every 512th byte of the first 512 KiB of any file.
constexpr std::uint64_t kNsisUnarAlignment = 512;
constexpr std::uint64_t kNsisUnarEnd = 0x80000;

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables, of installers that makensis writes stored, and compressed by zlib, bzip2 and LZMA, solid and not: 7z
/// finds the first header at any byte where its search finds the signature (kSevenZipSearchEnd) with a type or
/// without, and with -tnsis one that starts where the search ends too (NsisReach), and takes one whose flags are known;
/// unar one that starts at a multiple of 512 bytes below 512 KiB, whatever its flags but the uninstaller's. Both want a
/// header length other than zero. What else they want of the lengths turns on the bytes behind the first header, which
/// a check does not decode: of a header stored as it is, 7z wants the stated length to be the stored one and the data's
/// length to hold it, and unar a stated length up to the stored one; but the same four bytes begin a solid installer's
/// stream (which a zlib stream's first bytes leave without the top bit of a compressed header), whose header both take
/// where its stated length is the length that it decompresses to and the data's length holds the stream. Neither
/// reads the data's length against the file's size (both take 2^31 and 2^32 - 1 in a file of a few KiB); 7z wants it
/// to reach the end of the files' data that the header names, or of a solid installer's stream, and unar takes any. The
/// least stated length that unar takes of a stored header, and 7z of a compressed one, is where the last string or
/// entry that the header names ends (3,425 and 3,686 bytes of a header of 3,884 that makensis wrote). So the guard
/// counts any stated length but zero, whatever the data's length.
vyr::result_t DetectNsis(const ArchiveProbe& probe)
{
    if (probe.position < kNsisMagicField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kNsisMagicField;
    if (probe.position >= kSevenZipSearchEnd && start != kSevenZipSearchEnd - 1)
        return vyr::sFalse;
    const bool unar = start < kNsisUnarEnd && start % kNsisUnarAlignment == 0;
    return MatchRecord<kNsisFirstHeaderSize>(probe, start, [unar](vyr::ByteRange header) {
        const auto flags = vyr::LoadLe<std::uint32_t>(header, 0);
        const bool sevenZip = (flags & ~kNsisKnownFlags) == 0;
        const bool byUnar = unar && (flags & kNsisUninstallFlag) == 0;
        return vyr::LoadLe<std::uint32_t>(header, kNsisHeaderLengthField) != 0 && (sevenZip || byUnar);
    });
}

/// Where 7z's search finds the signature, and, for 7z -tnsis, one whose header starts at the offset where the search
/// ends, its signature a field further (DetectNsis takes no other signature past the search); measured at every byte
/// from 8 bytes in front of that offset to 8 behind it, and further at aligned ones.
std::uint64_t NsisReach(bool /*executable*/)
{
    return kSevenZipSearchEnd + kNsisMagicField;
}

constexpr std::size_t kNsisDataLengthField = 24;

/// A first header that lies whole in covered bytes in front of a room, which 7z or unar takes where it lies
/// (DetectNsis): both read the header behind it, stored or compressed, and the files' data that the header places in
/// the data behind the first header, or decode the one stream of a solid installer, and write the files out of
/// whatever those bytes hold. makensis states the length of all of the installer from the first header on, the
/// checksum at its end among it, and ends the installer there, the signature's table behind it; 7z reads the data no
/// further than that length, and unar by the header's offsets. So the installer reaches the room where that length
/// runs on into it: an installer stored, whose file's data the room holds from 200 bytes in, is written out by 7z,
/// plain and -tnsis, and unar, and one whose length ends in front of the room, as makensis made it, stored, compressed
/// by zlib or solid by LZMA, by neither from the room. What unar reads of a header that states a shorter length than
/// its files' data takes, which makensis never writes, the carry does not decode.
bool CarryNsis(const CarriedHeader& carried)
{
    const vyr::ByteRange covered = CarriedBytes(carried);
    if (covered.size() < kNsisFirstHeaderSize ||
        !std::equal(std::begin(kNsisMagic), std::end(kNsisMagic), covered.begin() + kNsisMagicField))
        return false;
    const std::uint64_t start = carried.position;
    const bool unar = start < kNsisUnarEnd && start % kNsisUnarAlignment == 0;
    const auto flags = vyr::LoadLe<std::uint32_t>(covered, 0);
    const bool sevenZip = start < kSevenZipSearchEnd && (flags & ~kNsisKnownFlags) == 0;
    const bool byUnar = unar && (flags & kNsisUninstallFlag) == 0;
    if (vyr::LoadLe<std::uint32_t>(covered, kNsisHeaderLengthField) == 0 || !(sevenZip || byUnar))
        return false;
    return vyr::LoadLe<std::uint32_t>(covered, kNsisDataLengthField) > carried.toRoom;
}

constexpr SignedArchiveDetector kDetectors[] = {
    // Its flags lie in front of its signature.
    {UncoveredArchive::Nsis, kNsisMagic, DetectNsis, kNsisMagicField, NsisReach,
     HeaderBefore(kNsisFirstHeaderSize - kNsisMagicField), kNsisMagicField, 0, CarryNsis, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kNsisKind = {
    "NSIS",
    "7z -tnsis, 7z, unar",
    "the signature starting in the first 8 MiB of any file, for 7z -tnsis the header starting at 8 MiB too; for unar "
    "the header at every 512th byte of the first 512 KiB; whole in covered bytes in front of a room in the first 8 "
    "MiB, where the "
    "length of the installer that the first header states runs on into the room (CarryNsis)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
