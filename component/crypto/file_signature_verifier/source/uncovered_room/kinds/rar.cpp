// RAR 4 and 5: a signature and a first header whose CRC holds, or a file block as unar lists it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// RAR (its technical notes): a signature whose version follows it, then the main archive header. In RAR 4 the
// signature is a block of its own, and each block starts with the low 16 bits of a CRC-32 of the rest, its type, flags
// and size. In RAR 5 each header starts with a CRC-32 of the rest, then its size and type as variable-length integers.
constexpr std::uint8_t kRarMagic[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr std::uint8_t kRar4Version[] = {0x00};
constexpr std::uint8_t kRar5Version[] = {0x01, 0x00};
constexpr std::size_t kRar4BlockHeaderSize = 7;
constexpr std::size_t kRar4CrcField = 0;
constexpr std::size_t kRar4TypeField = 2;
constexpr std::size_t kRar4SizeField = 5;
constexpr std::uint8_t kRar4MainType = 0x73;
/// The fixed fields and the two reserved ones, below which 7z does not take the main header.
constexpr std::uint16_t kRar4MainHeaderSize = 13;
constexpr std::size_t kRar5CrcSize = 4;
constexpr std::uint64_t kRar5MainType = 1;
/// The largest header that 7z reads.
constexpr std::uint64_t kRar5LongestHeader = 1 << 21;
/// A variable-length integer carries seven bits a byte, so 64 bits take at most ten.
constexpr std::size_t kVintMaxSize = 10;
constexpr std::uint8_t kVintMore = 0x80;
constexpr std::uint8_t kVintBits = 0x7F;
constexpr unsigned kVintShift = 7;
/// bsdtar and unrar-free (libarchive) look for the signature in a self-extracting executable at every 16th byte from
/// 64 KiB on, RAR 4 below 128 KiB and RAR 5 up to 512 KiB, and there take any first header whose CRC holds, not
/// only a main archive header.
constexpr std::uint64_t kRarSfxStart = 0x10000;
constexpr std::uint64_t kRarSfxAlignment = 16;
constexpr std::uint64_t kRar4SfxEnd = 0x20000;
constexpr std::uint64_t kRar5SfxEnd = 0x80000 + 1;
/// unar takes a RAR 4 archive embedded in any file whose signature ends within its first 512 KiB, at any byte, and
/// lists the file blocks behind it whatever their CRCs say: right behind the signature, or behind a main archive
/// header.
constexpr std::uint64_t kRar4EmbeddedEnd = 0x80000;
constexpr std::uint8_t kRar4FileType = 0x74;

/// Where bsdtar and unrar-free look for a RAR signature in a self-extracting executable, below `end`.
bool InRarSfxWindow(const ArchiveProbe& probe, std::uint64_t end)
{
    return probe.executable && probe.position >= kRarSfxStart && probe.position < end &&
           probe.position % kRarSfxAlignment == 0;
}

/// RAR 4: the first block after the signature block, of at least a block's fixed size, whose CRC holds over the size
/// it states; for 7z a main archive header, of at least its fixed size.
vyr::result_t HasRar4Header(const ArchiveProbe& probe, std::uint64_t position, bool mainOnly)
{
    std::uint16_t size = 0;
    std::uint16_t crc = 0;
    const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
        crc = vyr::LoadLe<std::uint16_t>(header, kRar4CrcField);
        if (mainOnly)
            return header[kRar4TypeField] == kRar4MainType && size >= kRar4MainHeaderSize;
        return size >= kRar4BlockHeaderSize;
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, probe.position, position + kRar4TypeField, size - kRar4TypeField, UINT16_MAX, crc);
}

/// RAR 4 as unar takes it: a file block at `position`, or behind a main archive header there, whatever their CRCs.
vyr::result_t HasRar4FileBlock(const ArchiveProbe& probe, std::uint64_t position)
{
    for (bool mainSeen = false;;)
    {
        std::uint8_t type = 0;
        std::uint16_t size = 0;
        const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
            type = header[kRar4TypeField];
            size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
            return size >= kRar4BlockHeaderSize;
        });
        if (read != vyr::sOK)
            return read;
        if (type == kRar4FileType)
            return vyr::sOK;
        if (type != kRar4MainType || std::exchange(mainSeen, true))
            return vyr::sFalse;
        position += size;
    }
}

/// A variable-length integer of RAR 5 at the front of `bytes`: its value and how many bytes it takes, or none when it
/// does not end within them.
std::optional<std::pair<std::uint64_t, std::size_t>> ReadVint(vyr::ByteRange bytes)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < std::min(bytes.size(), kVintMaxSize); ++index)
    {
        value |= static_cast<std::uint64_t>(bytes[index] & kVintBits) << (kVintShift * index);
        if (!(bytes[index] & kVintMore))
            return std::pair{value, index + 1};
    }
    return std::nullopt;
}

/// RAR 5: the first header after the signature, whose size lies within the file and 7z's limit and whose CRC-32
/// holds over its size and data; for 7z a main archive header.
vyr::result_t HasRar5Header(const ArchiveProbe& probe, std::uint64_t position, bool mainOnly)
{
    if (!vyr::RangeFits(position, kRar5CrcSize, probe.fileSize))
        return vyr::sFalse;
    // The CRC, the size and the type, as far as the file goes.
    std::uint8_t front[kRar5CrcSize + 2 * kVintMaxSize];
    const vyr::MutableByteRange buffer = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - position)));
    std::uint32_t crc = 0;
    std::uint64_t summed = 0;
    const vyr::result_t read = WithBytes(probe, position, buffer, [&](vyr::ByteRange header) {
        crc = vyr::LoadLe<std::uint32_t>(header);
        const auto size = ReadVint(header.subspan(kRar5CrcSize));
        if (!size || size->first > kRar5LongestHeader)
            return vyr::sFalse;
        const auto type = ReadVint(header.subspan(kRar5CrcSize + size->second));
        if (!type || type->second > size->first || (mainOnly && type->first != kRar5MainType))
            return vyr::sFalse;
        summed = size->second + size->first;
        return vyr::sOK;
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, probe.position, position + kRar5CrcSize, summed, UINT32_MAX, crc);
}

/// 7z with -trar or -trar5 finds a RAR archive in the first 8 MiB of any file, at any byte, when its main archive
/// header's CRC holds; bsdtar and unrar-free, from a file or a pipe, one in a self-extracting executable, with any
/// first header whose CRC holds; unar a RAR 4 archive in the first 512 KiB of any file, with a file block whatever its
/// CRC (kRar4EmbeddedEnd). The detector looks wherever the room lies, in any file.
vyr::result_t DetectRar(const ArchiveProbe& probe)
{
    const std::uint64_t versionAt = probe.position + sizeof kRarMagic;
    std::uint8_t version[sizeof kRar5Version] = {};
    const vyr::result_t read = MatchRecord<sizeof version>(probe, versionAt, [&version](vyr::ByteRange bytes) {
        std::copy(bytes.begin(), bytes.end(), version);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (vyr::ByteRange(version).first(sizeof kRar4Version) == vyr::ByteRange(kRar4Version))
    {
        const std::uint64_t blocks = versionAt + sizeof kRar4Version;
        if (blocks <= kRar4EmbeddedEnd)
        {
            if (const vyr::result_t embedded = HasRar4FileBlock(probe, blocks); embedded != vyr::sFalse)
                return embedded;
        }
        return HasRar4Header(probe, blocks, !InRarSfxWindow(probe, kRar4SfxEnd));
    }
    if (vyr::ByteRange(version) == vyr::ByteRange(kRar5Version))
        return HasRar5Header(probe, versionAt + sizeof kRar5Version, !InRarSfxWindow(probe, kRar5SfxEnd));
    return vyr::sFalse;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Rar, kRarMagic, DetectRar},
};

} // namespace

constinit const ArchiveKind kRarKind = {
    "RAR",
    "7z -trar/-trar5, bsdtar, unrar-free, unar",
    "anywhere; unar's file block within the first 512 KiB; the first header within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
