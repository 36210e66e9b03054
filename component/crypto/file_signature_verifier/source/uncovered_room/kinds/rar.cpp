// RAR 4 and 5: a signature and the headers behind it up to a file's, as each reader walks them where it looks.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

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
constexpr std::uint64_t kRar5FileType = 2;
constexpr std::uint64_t kRar5ServiceType = 3;
constexpr std::uint64_t kRar5EncryptionType = 4;
constexpr std::uint64_t kRar5EndType = 5;
/// Header flags: an extra area's size, and a data area's, follow the flags.
constexpr std::uint64_t kRar5HasExtra = 0x01;
constexpr std::uint64_t kRar5HasData = 0x02;
/// A main header's archive flags: a volume number follows them.
constexpr std::uint64_t kRar5Volume = 0x02;
/// A file header's flags: a modification time, and the data's CRC, of 4 bytes each, follow the file flags.
constexpr std::uint64_t kRar5FileTime = 0x02;
constexpr std::uint64_t kRar5FileCrc = 0x04;
/// A file's compression information: whether it is solid, behind the version of its method.
constexpr std::uint64_t kRar5Solid = 0x40;
constexpr std::uint64_t kRar5HostUnix = 1;
/// The largest header, and name, that 7z, bsdtar and unrar-free read (measured: an extra area or a name that takes a
/// header 100 bytes past it they refuse, 100 bytes short of it they list). unar, at the start of a file, reads one of
/// any size, a main header's extra area of 70 MiB or a name of 3 MiB among them (Rar5Walk::Unchecked).
constexpr std::uint64_t kRar5LongestHeader = 1 << 21;
/// A variable-length integer carries seven bits a byte, so 64 bits take at most ten.
constexpr std::size_t kVintMaxSize = 10;
constexpr std::uint8_t kVintMore = 0x80;
constexpr std::uint8_t kVintBits = 0x7F;
constexpr unsigned kVintShift = 7;
/// bsdtar and unrar-free (libarchive) look for the signature in a self-extracting executable (a file that starts as a
/// DOS or an ELF image) at every 16th byte from 64 KiB on, RAR 4 below 128 KiB and RAR 5 below 0x7F9E0 (measured from
/// a file and a pipe: one at 0x7F9D0 they take, whatever lies behind it, and none further), and there walk the headers
/// as at the start of a file.
constexpr std::uint64_t kRarSfxStart = 0x10000;
constexpr std::uint64_t kRarSfxAlignment = 16;
constexpr std::uint64_t kRar5SfxEnd = 0x7F9E0;
/// unar takes a RAR 4 archive embedded in any file whose signature ends within its first 512 KiB, at any byte, and
/// lists the first file block behind it whatever the CRCs say, passing over blocks of any other type.
constexpr std::uint64_t kRar4EmbeddedEnd = 0x80000;
constexpr std::uint8_t kRar4FileType = 0x74;
constexpr std::uint8_t kRar4EndType = 0x7B;
constexpr std::size_t kRar4FlagsField = 3;
/// A block whose flags say so carries data of the size that follows its fixed fields, which readers pass over.
constexpr std::uint16_t kRar4LongBlock = 0x8000;
constexpr std::size_t kRar4AddedSizeField = 7;
/// A main archive header whose headers are encrypted: no reader lists anything without the password.
constexpr std::uint16_t kRar4EncryptedHeaders = 0x80;
/// A file block's fixed fields, the length of its name among them, and the high halves of its sizes, which come in
/// front of the name when its flags say so.
constexpr std::size_t kRar4FileFixedSize = 32;
constexpr std::size_t kRar4NameSizeField = 26;
constexpr std::uint16_t kRar4LargeFile = 0x100;
constexpr std::size_t kRar4HighSizes = 8;
/// The most blocks that the extent of a header in front of the room walks in front of its file block: a longer run
/// counts as reaching the room, and the detector reads it.
constexpr unsigned kRar4MostBlocksWalked = 64;
/// The same for RAR 5's headers in front of its file header: the main header and service headers (a comment, a quick
/// open record, an access list, a stream), which 7z, bsdtar, unrar-free and unar pass over to it.
constexpr unsigned kRar5MostHeadersWalked = kRar4MostBlocksWalked;

/// 7z told the type (-trar, -trar5, or none in a file that it does not recognise) finds a signature further than its
/// other kinds', as it reads on to the end of its buffer of 64 KiB: one that starts up to 64,762 bytes past 8 MiB
/// (RAR 4) or 64,633 (RAR 5) it takes, behind zeros, random bytes or an executable's, and none further (measured by
/// halving). The walk from a header in covered bytes in front of a room goes this far into a file.
constexpr std::uint64_t kRarSevenZipSearchEnd = (std::uint64_t{8} << 20) + (std::uint64_t{64} << 10);

/// bsdtar and unrar-free take a file that starts as an ELF image for a self-extractor too.
constexpr std::uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};

/// Where bsdtar and unrar-free look for a RAR signature in a self-extracting executable, below `end`: sOK there.
vyr::result_t InRarSfxWindow(const ArchiveProbe& probe, std::uint64_t end)
{
    if (probe.position < kRarSfxStart || probe.position >= end || probe.position % kRarSfxAlignment != 0)
        return vyr::sFalse;
    if (probe.executable)
        return vyr::sOK;
    std::uint8_t buffer[sizeof kElfMagic];
    vyr::ByteRange start;
    const vyr::result_t read = At(probe, 0, buffer, start);
    if (read != vyr::sOK)
        return read;
    return Found(start == vyr::ByteRange(kElfMagic));
}

/// RAR 4 as 7z finds it past unar's reach: a main archive header, of at least its fixed size, whose headers are not
/// encrypted and whose CRC holds over the size it states.
vyr::result_t HasRar4MainHeader(const ArchiveProbe& probe, std::uint64_t position)
{
    std::uint16_t size = 0;
    std::uint16_t crc = 0;
    const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
        crc = vyr::LoadLe<std::uint16_t>(header, kRar4CrcField);
        return header[kRar4TypeField] == kRar4MainType && size >= kRar4MainHeaderSize &&
               !(vyr::LoadLe<std::uint16_t>(header, kRar4FlagsField) & kRar4EncryptedHeaders);
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, probe.position, position + kRar4TypeField, size - kRar4TypeField, UINT16_MAX, crc);
}

/// RAR 4 as its readers walk it, at `position` behind the signature: blocks of at least their fixed size, each passed
/// over by its size and the data that a long block adds, up to the first file block, whose name lies in the file;
/// none behind an end block or a main header whose headers are encrypted. Measured on unar, which lists the file
/// whatever the CRCs say, of any count of blocks of other types in front; 7z, bsdtar and unrar-free take a subset.
/// A walk that leaves what a check reads counts unread.
vyr::result_t HasRar4FileBlock(const ArchiveProbe& probe, std::uint64_t position)
{
    for (;;)
    {
        if (!vyr::RangeFits(position, kRar4BlockHeaderSize, probe.fileSize))
            return vyr::sFalse;
        if (position - probe.position > kCheckReach)
            return vyr::sOK;
        std::uint8_t type = 0;
        std::uint16_t flags = 0;
        std::uint16_t size = 0;
        const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
            type = header[kRar4TypeField];
            flags = vyr::LoadLe<std::uint16_t>(header, kRar4FlagsField);
            size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
            return size >= kRar4BlockHeaderSize;
        });
        if (read != vyr::sOK)
            return read;
        if (type == kRar4FileType)
        {
            const std::size_t high = flags & kRar4LargeFile ? kRar4HighSizes : 0;
            std::uint16_t name = 0;
            const vyr::result_t fixed = MatchRecord<kRar4FileFixedSize>(probe, position, [&name](vyr::ByteRange entry) {
                name = vyr::LoadLe<std::uint16_t>(entry, kRar4NameSizeField);
                return true;
            });
            if (fixed != vyr::sOK)
                return fixed;
            // unar passes over a file block without a name as over any other block.
            if (name != 0)
                return Found(vyr::RangeFits(position + kRar4FileFixedSize + high, name, probe.fileSize));
        }
        else if (type == kRar4EndType || (type == kRar4MainType && (flags & kRar4EncryptedHeaders)))
            return vyr::sFalse;
        std::uint32_t added = 0;
        if (flags & kRar4LongBlock)
        {
            const vyr::result_t longBlock =
                MatchRecord<kRar4AddedSizeField + sizeof added>(probe, position, [&added](vyr::ByteRange block) {
                    added = vyr::LoadLe<std::uint32_t>(block, kRar4AddedSizeField);
                    return true;
                });
            if (longBlock != vyr::sOK)
                return longBlock;
        }
        position += std::uint64_t{size} + added;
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

/// How a reader walks RAR 5 headers.
enum class Rar5Walk : std::uint8_t
{
    /// unar, at the start of a file: whatever the CRCs say, passing over headers of any type but the file's.
    Unchecked,
    /// bsdtar and unrar-free, at the start of a file and in a self-extractor: each CRC holds, and only main and service
    /// headers stand in front of the file's; they go on behind the fields of a main header that they read, of at
    /// least its type and flags, whatever its size says.
    Checked,
    /// 7z: as bsdtar, behind a main archive header right behind the signature whose size is that of its fields.
    MainFirst,
};

/// A RAR 5 header's fields as its readers read them, whatever its size says.
struct Rar5Header
{
    std::uint32_t crc = 0;
    /// The size field and the size that it states, which the CRC covers.
    std::uint64_t summed = 0;
    std::uint64_t type = 0;
    std::uint64_t data = 0;
    /// Where a main header's fields end, from behind the CRC, or where a file or service header's name does.
    std::uint64_t fieldsEnd = 0;
    /// The size field and the type and flags, which the stated size must hold.
    std::uint64_t least = 0;
    std::uint64_t extra = 0;
    /// A file header's compression information and host.
    std::uint64_t compression = 0;
    std::uint64_t host = 0;
    bool hasData = false;
    bool named = false;
};

/// The variable-length integers at the front of `bytes`, one by one.
class VintReader
{
public:
    explicit VintReader(vyr::ByteRange bytes) : bytes_(bytes), size_(bytes.size()) {}

    std::optional<std::uint64_t> Next()
    {
        const auto vint = ReadVint(bytes_);
        if (!vint)
            return std::nullopt;
        bytes_ = bytes_.subspan(vint->second);
        return vint->first;
    }

    /// Skips `count` bytes; false when they run past what was read.
    bool Skip(std::size_t count)
    {
        if (count > bytes_.size())
            return false;
        bytes_ = bytes_.subspan(count);
        return true;
    }

    std::uint64_t Read() const noexcept { return size_ - bytes_.size(); }

private:
    vyr::ByteRange bytes_;
    std::size_t size_;
};

/// A file or service header's own fields, from its file flags to the length of its name (the modification time and
/// the data's CRC where the file flags say): where its name ends, from behind the CRC, when it has one of at most
/// `longest` bytes.
std::optional<std::uint64_t> ReadRar5Name(VintReader& fields, Rar5Header& header, std::uint64_t longest)
{
    const auto flags = fields.Next();
    if (!flags || !fields.Next() || !fields.Next())
        return std::nullopt;
    if (!fields.Skip((*flags & kRar5FileTime ? sizeof(std::uint32_t) : 0) +
                     (*flags & kRar5FileCrc ? sizeof(std::uint32_t) : 0)))
        return std::nullopt;
    const auto compression = fields.Next();
    const auto host = fields.Next();
    if (!compression || !host)
        return std::nullopt;
    header.compression = *compression;
    header.host = *host;
    const auto name = fields.Next();
    if (!name || *name == 0 || *name > longest)
        return std::nullopt;
    return fields.Read() + *name;
}

/// The header at `position`, its fields read as far as the file goes; none where they do not end in it, or where its
/// size or its name's is larger than `longest`.
vyr::result_t ReadRar5Header(const ArchiveProbe& probe, std::uint64_t position, std::uint64_t longest,
                             Rar5Header& header)
{
    // The CRC, then at most 11 variable-length integers and the two fields of 4 bytes of a file header.
    std::uint8_t front[kRar5CrcSize + 11 * kVintMaxSize + 2 * sizeof(std::uint32_t)];
    const vyr::MutableByteRange buffer = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - position)));
    return WithBytes(probe, position, buffer, [&header, longest](vyr::ByteRange bytes) {
        header = {};
        header.crc = vyr::LoadLe<std::uint32_t>(bytes);
        VintReader fields(bytes.subspan(kRar5CrcSize));
        const auto size = fields.Next();
        if (!size || *size > longest)
            return vyr::sFalse;
        header.summed = fields.Read() + *size;
        const auto type = fields.Next();
        const auto flags = fields.Next();
        if (!type || !flags)
            return vyr::sFalse;
        header.type = *type;
        header.least = fields.Read();
        if (*flags & kRar5HasExtra)
        {
            const auto area = fields.Next();
            if (!area)
                return vyr::sFalse;
            header.extra = *area;
        }
        // bsdtar reads no data area's size in a main header, whatever its flags say.
        VintReader archive = fields;
        header.hasData = *flags & kRar5HasData;
        if (header.hasData)
        {
            const auto area = fields.Next();
            if (!area)
                return vyr::sFalse;
            header.data = *area;
        }
        if (header.type == kRar5MainType)
        {
            const auto archiveFlags = archive.Next();
            if (archiveFlags && (!(*archiveFlags & kRar5Volume) || archive.Next()))
                header.fieldsEnd = archive.Read() + header.extra;
        }
        else if (header.type == kRar5FileType || header.type == kRar5ServiceType)
        {
            const auto name = ReadRar5Name(fields, header, longest);
            header.named = name.has_value();
            header.fieldsEnd = name.value_or(0);
        }
        return vyr::sOK;
    });
}

/// RAR 5 as its readers walk it from `position`, behind the signature, as `walk` says: headers passed over by their
/// size and the data area that their flags add, up to the first file header whose name, of a byte or more, ends in
/// the file; none behind an end header or an encryption header. A walk that leaves what a check reads counts unread.
vyr::result_t HasRar5FileHeader(const ArchiveProbe& probe, std::uint64_t position, Rar5Walk walk)
{
    for (bool first = true;; first = false)
    {
        if (!vyr::RangeFits(position, kRar5CrcSize, probe.fileSize))
            return vyr::sFalse;
        if (position - probe.position > kCheckReach)
            return vyr::sOK;
        Rar5Header header;
        // unar reads a header of any size that the file holds.
        const std::uint64_t longest = walk == Rar5Walk::Unchecked ? probe.fileSize : kRar5LongestHeader;
        const vyr::result_t read = ReadRar5Header(probe, position, longest, header);
        if (read != vyr::sOK)
            return read;
        const std::uint64_t fields = position + kRar5CrcSize;
        // A header so large that its CRC lies further than a check reads counts unread.
        if (!vyr::RangeFits(fields, header.summed, probe.fileSize))
            return vyr::sFalse;
        if (fields + header.summed - probe.position > kCheckReach)
            return vyr::sOK;
        const bool main = header.type == kRar5MainType;
        if (walk == Rar5Walk::MainFirst && first && (!main || header.hasData || header.fieldsEnd != header.summed))
            return vyr::sFalse;
        if (walk != Rar5Walk::Unchecked)
        {
            if ((!main && header.type != kRar5FileType && header.type != kRar5ServiceType) || (main && !first) ||
                (main && header.fieldsEnd == 0) || (header.type == kRar5ServiceType && !header.named))
                return vyr::sFalse;
            const vyr::result_t holds = HasCrc32(probe, probe.position, fields, header.summed, UINT32_MAX, header.crc);
            if (holds != vyr::sOK)
                return holds;
        }
        if (header.type == kRar5FileType)
        {
            // bsdtar and 7z read a file header of its type and flags at least; 7z one whose name and extra area end
            // where its size says.
            if (walk != Rar5Walk::Unchecked && header.summed < header.least)
                return vyr::sFalse;
            // bsdtar and unrar-free write no file without a data area, no solid file and none of another host than
            // Windows and Unix. 7z writes a file without a data area, or of a method's version that it does not
            // decode, empty.
            if (walk == Rar5Walk::Checked &&
                (!header.hasData || header.compression & kRar5Solid || header.host > kRar5HostUnix))
                return vyr::sFalse;
            if (walk == Rar5Walk::MainFirst && header.fieldsEnd + header.extra != header.summed)
                return vyr::sFalse;
            return Found(header.named && vyr::RangeFits(fields, header.fieldsEnd, probe.fileSize));
        }
        if (header.type == kRar5EncryptionType || header.type == kRar5EndType || header.summed < header.least)
            return vyr::sFalse;
        const std::uint64_t next = fields + (walk != Rar5Walk::Unchecked && main ? header.fieldsEnd : header.summed);
        if (header.data > probe.fileSize || next > probe.fileSize - header.data)
            return vyr::sFalse;
        position = next + header.data;
    }
}

/// Measured on mutations of every field of the main and file headers, at the start of a part, at an odd place of a
/// plain file and 64 KiB into a file that starts as an executable:
/// - RAR 4: unar, in the first 512 KiB of any file (kRar4EmbeddedEnd), walks the blocks whatever their CRCs say and
///   takes whatever 7z, bsdtar and unrar-free take there (HasRar4FileBlock); past it 7z with -trar (or told no type,
///   in a file that it does not recognise) wants a main archive header whose CRC holds.
/// - RAR 5: unar only at the start of a file, whatever the CRCs say; bsdtar and unrar-free, from a file or a pipe, at
///   the start of a file and in a self-extractor, with each CRC right and no main header needed; 7z with -trar5
///   anywhere, behind a main header (Rar5Walk).
/// The detector looks wherever the room lies, in any file.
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
        // Within unar's reach it takes whatever the others take there, bsdtar's and unrar-free's self-extractors
        // among them.
        const std::uint64_t blocks = versionAt + sizeof kRar4Version;
        return blocks <= kRar4EmbeddedEnd ? HasRar4FileBlock(probe, blocks) : HasRar4MainHeader(probe, blocks);
    }
    if (vyr::ByteRange(version) == vyr::ByteRange(kRar5Version))
    {
        // At the start of a file and in a self-extractor, where the walks take whatever 7z takes there.
        const std::uint64_t headers = versionAt + sizeof kRar5Version;
        const vyr::result_t sfx = probe.position == 0 ? vyr::sFalse : InRarSfxWindow(probe, kRar5SfxEnd);
        if (vyr::FAILED(sfx))
            return sfx;
        if (probe.position == 0 || sfx == vyr::sOK)
        {
            for (const Rar5Walk walk : {Rar5Walk::Unchecked, Rar5Walk::Checked})
            {
                if (walk == Rar5Walk::Unchecked && probe.position != 0)
                    continue;
                if (const vyr::result_t found = HasRar5FileHeader(probe, headers, walk); found != vyr::sFalse)
                    return found;
            }
        }
        return HasRar5FileHeader(probe, headers, Rar5Walk::MainFirst);
    }
    return vyr::sFalse;
}

/// A RAR 4 block's fixed fields as the bytes that the search holds give them, and the size of the data that a long
/// block adds where they hold it.
struct HeldRar4Block
{
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t size = 0;
    std::optional<std::uint32_t> added;

    /// Whether readers stop at the block rather than pass over it to the next: one shorter than its fixed fields, an
    /// end block, or a main header whose headers are encrypted.
    bool EndsWalk() const noexcept
    {
        return size < kRar4BlockHeaderSize || type == kRar4EndType ||
               (type == kRar4MainType && (flags & kRar4EncryptedHeaders));
    }
};

/// The block at `at` of `held`, where its fixed fields lie whole there.
std::optional<HeldRar4Block> ReadHeldRar4Block(vyr::ByteRange held, std::uint64_t at)
{
    if (!vyr::RangeFits(at, kRar4BlockHeaderSize, held.size()))
        return std::nullopt;
    const vyr::ByteRange block = held.subspan(static_cast<std::size_t>(at));
    HeldRar4Block fields{block[kRar4TypeField], vyr::LoadLe<std::uint16_t>(block, kRar4FlagsField),
                         vyr::LoadLe<std::uint16_t>(block, kRar4SizeField), std::nullopt};
    if (fields.flags & kRar4LongBlock)
        fields.added = HeldField<std::uint32_t>(held, at + kRar4AddedSizeField);
    return fields;
}

/// RAR 4's blocks from `at` behind the signature, in the covered bytes that run up to the room `toRoom` bytes in: true
/// where a block's fields, its body or the data that a long block adds runs on into the room; false behind an end
/// block, a block shorter than its fixed fields, or a main header whose headers are encrypted. Beyond unar's reach the
/// first block must be a main header whose CRC holds, as 7z wants.
bool CarryRar4Blocks(const CarriedHeader& carried, std::uint64_t at)
{
    const vyr::ByteRange held = carried.held;
    // Past the bytes held (a room far behind 8 MiB) the reading counts as running on.
    const std::uint64_t end = std::min<std::uint64_t>(carried.toRoom, held.size());
    for (bool first = true;; first = false)
    {
        if (at + kRar4BlockHeaderSize > end)
            return true;
        const HeldRar4Block fields = *ReadHeldRar4Block(held, at);
        if (fields.EndsWalk())
            return false;
        if (at + fields.size > end)
            return true;
        if (first && carried.position + at > kRar4EmbeddedEnd)
        {
            if (fields.type != kRar4MainType || fields.size < kRar4MainHeaderSize)
                return false;
            if (carried.spent)
                *carried.spent += fields.size;
            const vyr::ByteRange block = held.subspan(static_cast<std::size_t>(at));
            const auto crc = static_cast<std::uint32_t>(
                libdeflate_crc32(0, block.data() + kRar4TypeField, fields.size - kRar4TypeField));
            if ((crc & UINT16_MAX) != vyr::LoadLe<std::uint16_t>(block, kRar4CrcField))
                return false;
        }
        if ((fields.flags & kRar4LongBlock) && fields.size < kRar4AddedSizeField + sizeof(std::uint32_t))
            return true;
        at += fields.size + std::uint64_t{fields.added.value_or(0)};
    }
}

/// RAR 5's headers from `at` behind the signature, in the covered bytes that run up to the room `toRoom` bytes in: true
/// where a header's size field, the header, or the data area that its flags add runs on into the room; false at a
/// header whose CRC-32 does not hold (but at a file's start, where unar reads it whatever the CRCs say), an end or an
/// encryption header, or a size that no reader reads.
bool CarryRar5Headers(const CarriedHeader& carried, std::uint64_t at)
{
    const vyr::ByteRange held = carried.held;
    const std::uint64_t end = std::min<std::uint64_t>(carried.toRoom, held.size());
    for (;;)
    {
        if (at + kRar5CrcSize >= end)
            return true;
        VintReader fields(held.subspan(static_cast<std::size_t>(at + kRar5CrcSize),
                                       static_cast<std::size_t>(end - at - kRar5CrcSize)));
        const auto size = fields.Next();
        if (!size)
            return true;
        // unar, at a file's start, reads a header of any size that the file holds.
        if (*size > (carried.position == 0 ? carried.fileSize : kRar5LongestHeader))
            return false;
        const std::uint64_t summed = fields.Read() + *size;
        if (at + kRar5CrcSize + summed > end)
            return true;
        const auto type = fields.Next();
        const auto flags = fields.Next();
        if (!type || !flags || fields.Read() > summed || *type == kRar5EncryptionType || *type == kRar5EndType)
            return false;
        if (carried.position != 0)
        {
            if (carried.spent)
                *carried.spent += summed;
            const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, held.data() + at + kRar5CrcSize, summed));
            if (crc != vyr::LoadLe<std::uint32_t>(held, static_cast<std::size_t>(at)))
                return false;
        }
        std::uint64_t data = 0;
        if ((*flags & kRar5HasExtra) && !fields.Next())
            return false;
        if (*flags & kRar5HasData)
        {
            const auto area = fields.Next();
            if (!area || fields.Read() > summed)
                return false;
            data = *area;
        }
        const std::uint64_t next = at + kRar5CrcSize + summed;
        if (data > end - next)
            return true;
        at = next + data;
    }
}

/// A signature that lies in covered bytes in front of a room, in the first 8 MiB and 64 KiB of any file
/// (kRarSevenZipSearchEnd), with the headers behind it, of any size where unar reads them at a file's start: unar, 7z,
/// bsdtar and unrar-free walk the blocks or headers by their sizes and the data that they add, and copy a stored
/// member's data as it is, so the signature carries them into the room where the walk runs on into it, and the forger
/// writes a file's header or the rest of its data there. Measured with 7z (told no type, -trar and -trar5), unar,
/// bsdtar and unrar-free on archives of a stored member 0 to 70,000 bytes in front of the room, at 8 KiB and 64 KiB
/// into a part that starts as an executable.
bool CarryRar(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    const std::uint64_t behind = sizeof kRarMagic + sizeof kRar5Version;
    if (carried.toRoom < behind || held.size() < behind)
        return false;
    const vyr::ByteRange version = held.subspan(sizeof kRarMagic, sizeof kRar5Version);
    if (version.first(sizeof kRar4Version) == vyr::ByteRange(kRar4Version))
        return CarryRar4Blocks(carried, sizeof kRarMagic + sizeof kRar4Version);
    if (version == vyr::ByteRange(kRar5Version))
        return CarryRar5Headers(carried, behind);
    return false;
}

/// A RAR 5 header as the bytes that the search holds give it: its size from its CRC on, its type, and the size of the
/// data area that its flags add, where they hold it.
struct HeldRar5Header
{
    std::uint64_t size = 0;
    std::uint64_t type = 0;
    std::optional<std::uint64_t> data;

    /// Whether readers stop at the header rather than pass over it to the next: a file header, which they list, an end
    /// header or an encryption header.
    bool EndsWalk() const noexcept
    {
        return type == kRar5FileType || type == kRar5EndType || type == kRar5EncryptionType;
    }
};

/// The header at `at` of `held`, where its size, type and flags lie whole there.
std::optional<HeldRar5Header> ReadHeldRar5Header(vyr::ByteRange held, std::uint64_t at)
{
    if (!vyr::RangeFits(at, kRar5CrcSize, held.size()))
        return std::nullopt;
    VintReader fields(held.subspan(static_cast<std::size_t>(at + kRar5CrcSize)));
    const auto size = fields.Next();
    const std::uint64_t sizeField = fields.Read();
    const auto type = fields.Next();
    const auto flags = fields.Next();
    if (!size || !type || !flags)
        return std::nullopt;
    HeldRar5Header header{kRar5CrcSize + sizeField + std::min(*size, UINT64_MAX / 2), *type, std::uint64_t{0}};
    if ((*flags & kRar5HasExtra) && !fields.Next())
        header.data = std::nullopt;
    else if (*flags & kRar5HasData)
        header.data = fields.Next();
    return header;
}

/// Readers read the marker, the main header and the first file header with its name before they list a member: RAR 4's
/// blocks by the size at 5 (7z, bsdtar and unrar-free a file block of up to 65,535 bytes, bsdtar and unar a main header
/// so large), passing over a comment, a sub-block, a recovery record, a sign block or any other in between by its size
/// and the data that a long block adds, as they walk them when they list (ReadHeldRar4Block); RAR 5's by the
/// variable-length size behind each header's CRC and the data area that its flags add (7z, bsdtar and unrar-free a name
/// or an extra area of up to 2 MiB, unar at a file's start of any size), passing over the main header and service
/// headers (a comment among them, each of its data area) to the file header, as 7z, bsdtar, unrar-free and unar take a
/// file header behind three comments' service headers of 60,000 bytes each. Headers that end further in than the search
/// looks count unseen, and so do more blocks in front of the file block than kRar4MostBlocksWalked, which the detector
/// then reads.
std::uint64_t RarHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint8_t> version = HeldField<std::uint8_t>(held, at + sizeof kRarMagic);
    if (!version)
        return kHeaderUnseen;
    if (*version == kRar4Version[0])
    {
        std::uint64_t end = sizeof kRarMagic + sizeof kRar4Version;
        for (unsigned walked = 0;; ++walked)
        {
            if (end >= kHeaderUnseen || walked == kRar4MostBlocksWalked)
                return kHeaderUnseen;
            const std::optional<HeldRar4Block> block = ReadHeldRar4Block(held, at + end);
            if (!block)
                return kHeaderUnseen;
            if (block->EndsWalk())
                return WithinSearch(end + std::max<std::uint64_t>(block->size, kRar4BlockHeaderSize));
            if (block->type == kRar4FileType)
            {
                // unar passes over a file block without a name as over any other block.
                const std::optional<std::uint16_t> name = HeldField<std::uint16_t>(held, at + end + kRar4NameSizeField);
                if (!name || *name != 0)
                    return WithinSearch(end + std::max<std::uint64_t>(block->size, kRar4FileFixedSize));
            }
            if ((block->flags & kRar4LongBlock) && !block->added)
                return kHeaderUnseen;
            end += block->size + std::uint64_t{block->added.value_or(0)};
        }
    }
    std::uint64_t end = sizeof kRarMagic + sizeof kRar5Version;
    for (unsigned walked = 0;; ++walked)
    {
        if (end >= kHeaderUnseen || walked == kRar5MostHeadersWalked)
            return kHeaderUnseen;
        const std::optional<HeldRar5Header> header = ReadHeldRar5Header(held, at + end);
        if (!header || header->size >= kHeaderUnseen)
            return kHeaderUnseen;
        end += header->size;
        if (header->EndsWalk())
            return WithinSearch(end);
        // Readers differ on whether a main header carries a data area.
        if (!header->data || (header->type == kRar5MainType && *header->data != 0))
            return kHeaderUnseen;
        end += std::min(*header->data, kHeaderUnseen);
    }
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Rar, kRarMagic, DetectRar, 0, nullptr, kLongestHeaderBefore, 0, 0, CarryRar, UINT64_MAX,
     RarHeaderExtent, kRarSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kRarKind = {
    "RAR",
    "7z -trar/-trar5, bsdtar, unrar-free, unar",
    "anywhere; RAR 4 walked whatever its CRCs within the first 512 KiB, RAR 5 so at a file's start; the headers up to "
    "a file's within the file, RAR 5's over service headers; in covered bytes in front of a room in the first 8 MiB "
    "and 64 KiB of any file, where the blocks or headers behind it, or their data, run on by their sizes into the room "
    "(CarryRar)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
