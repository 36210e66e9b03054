// ISO 9660: a volume descriptor of a known type, at least a system area into the file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ISO 9660 (ECMA-119 6.2.1, 8.1, 8.4): a system area of 16 sectors of 2048 bytes, then volume descriptors, each a type,
// "CD001" and a version; a primary or supplementary one states its logical block size at 128, little-endian first.
constexpr std::uint8_t kIsoStandardId[] = {'C', 'D', '0', '0', '1'};
constexpr std::size_t kIsoStandardIdField = 1;
constexpr std::size_t kIsoVersionField = 6;
constexpr std::size_t kIsoDescriptorIdSize = 7;
constexpr std::size_t kIsoBlockSizeField = 128;
constexpr std::uint64_t kIsoSectorSize = 2048;
constexpr std::uint64_t kIsoSystemAreaSize = 16 * kIsoSectorSize;
constexpr std::uint16_t kIsoBlockSize = 2048;
constexpr std::uint8_t kIsoPrimaryType = 1;
constexpr std::uint8_t kIsoSupplementaryType = 2;
/// 7z takes versions 0 to 2; bsdtar and unar version 1 alone.
constexpr std::uint8_t kIsoLatestVersion = 2;
// The root directory's record (ECMA-119 9.1) at 156 of the descriptor: its extent, a sector of the image, at 2 and
// its size in bytes at 10, each little-endian first.
constexpr std::size_t kIsoRootExtentField = 156 + 2;
constexpr std::size_t kIsoRootSizeField = 156 + 10;
constexpr std::size_t kIsoRootFieldsRead = kIsoRootSizeField + sizeof(std::uint32_t) - kIsoRootExtentField;

/// 7z with -tiso, plain 7z and unar find an image anywhere in a file by a volume descriptor's standard identifier,
/// one that lies at least a system area into the file; bsdtar, from a file or a pipe, only one at 32768 of a file that
/// does not start as an executable. Each reads the descriptors from the image's sector 16 and wants a primary one
/// there (7z a supplementary one too), of version 1 (7z 0 to 2), with a logical block size of 2048 in its
/// little-endian half, whatever the big-endian half says, and another descriptor in the next sector (7z and bsdtar
/// read on to the set terminator, unar takes a descriptor of any type there). A boot record, a partition descriptor or
/// a set terminator alone, a descriptor of another type or version, or one with no descriptor behind it, opens
/// nothing. Each reads the root directory where its record's little-endian halves place it (7z wants the big-endian
/// ones the same): none takes a root of no bytes, or one that starts past the end of the file. What lies there, and
/// how much of it the size takes in, decides the rest (7z reads a record that starts within the size whole, bsdtar
/// and unar none that ends past it), so a root in the file counts whatever it holds: the image starts at least its
/// extent's sectors in front of it.
vyr::result_t DetectIso9660(const ArchiveProbe& probe)
{
    if (probe.position < kIsoSystemAreaSize + kIsoStandardIdField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kIsoStandardIdField;
    const vyr::result_t descriptor = MatchRecord<kIsoDescriptorIdSize>(probe, start, [](vyr::ByteRange id) {
        return (id[0] == kIsoPrimaryType || id[0] == kIsoSupplementaryType) &&
               id[kIsoVersionField] <= kIsoLatestVersion;
    });
    if (descriptor != vyr::sOK)
        return descriptor;
    const vyr::result_t blocks =
        MatchRecord<sizeof(kIsoBlockSize)>(probe, start + kIsoBlockSizeField, [](vyr::ByteRange size) {
            return vyr::LoadLe<std::uint16_t>(size) == kIsoBlockSize;
        });
    if (blocks != vyr::sOK)
        return blocks;
    const vyr::result_t root =
        MatchRecord<kIsoRootFieldsRead>(probe, start + kIsoRootExtentField, [&probe](vyr::ByteRange record) {
            const std::uint64_t extent = vyr::LoadLe<std::uint32_t>(record);
            return extent * kIsoSectorSize < probe.fileSize &&
                   vyr::LoadLe<std::uint32_t>(record, kIsoRootSizeField - kIsoRootExtentField) != 0;
        });
    if (root != vyr::sOK)
        return root;
    return MatchRecord<sizeof(kIsoStandardId)>(probe, probe.position + kIsoSectorSize, [](vyr::ByteRange id) {
        return std::equal(id.begin(), id.end(), std::begin(kIsoStandardId));
    });
}

// What the readers read of an image behind its descriptors (ECMA-119 9.1): a directory record's length, the length of
// its extended attribute record, its extent and its size (little-endian first), its flags and its name's length; the
// system use behind the name, where Rock Ridge (IEEE P1282, SUSP 5.1) names a continuation area by its block, offset
// and length. El Torito names its boot catalogue in a boot record, and each entry of that catalogue an image.
constexpr std::size_t kIsoRecordExtAttrField = 1;
constexpr std::size_t kIsoRecordExtentField = 2;
constexpr std::size_t kIsoRecordSizeField = 10;
constexpr std::size_t kIsoRecordFlagsField = 25;
constexpr std::size_t kIsoRecordNameLengthField = 32;
constexpr std::size_t kIsoRecordFixedSize = 33;
constexpr std::uint8_t kIsoDirectoryFlag = 0x02;
constexpr std::uint8_t kIsoTerminatorType = 255;
constexpr std::uint8_t kIsoBootRecordType = 0;
constexpr std::size_t kIsoBootCatalogField = 0x47;
constexpr std::size_t kIsoRootRecordField = 156;
constexpr std::size_t kIsoRootRecordSize = 34;
constexpr std::uint8_t kSuspContinuation[] = {'C', 'E', 28, 1};
constexpr std::size_t kSuspContinuationSize = 28;
constexpr std::size_t kSuspContinuationBlockField = 4;
constexpr std::size_t kSuspContinuationOffsetField = 12;
constexpr std::size_t kSuspContinuationLengthField = 20;
constexpr std::size_t kElToritoEntrySize = 32;
constexpr std::uint8_t kElToritoMoreSections = 0x90;
constexpr std::uint8_t kElToritoLastSection = 0x91;
constexpr std::uint8_t kElToritoExtension = 0x44;
constexpr std::size_t kElToritoSectionEntriesField = 2;
constexpr std::size_t kElToritoMediaField = 1;
constexpr std::size_t kElToritoSectorsField = 6;
constexpr std::size_t kElToritoLoadField = 8;
constexpr std::uint64_t kElToritoSectorSize = 512;
/// The emulated media of a boot entry, and the sizes of the diskettes that 7z writes for them; of a hard disk it writes
/// the sectors that the entry says, whatever the image's own partition table holds.
constexpr std::uint8_t kElToritoMediaMask = 0x0F;
constexpr std::uint8_t kElToritoNoEmulation = 0;
constexpr std::uint64_t kElToritoDisketteSizes[] = {0, 1200 * 1024, 1440 * 1024, 2880 * 1024};
/// The most descriptors that the carry reads behind the first: more than any image holds.
constexpr std::uint64_t kIsoMostDescriptors = 64;
/// The most directories and continuation areas that the carry reads: more than the metadata of an image within 7z's
/// search holds, so that a walk that goes on further (a directory that names itself) counts.
constexpr std::uint64_t kIsoMostAreas = std::uint64_t{1} << 20;

/// What the carry of an image reads: a directory's extent, or a continuation area of system use, from the image's
/// start.
struct IsoArea
{
    std::uint64_t begin = 0;
    std::uint64_t size = 0;
    bool directory = false;
    /// A root that the walk reads only where its first record names the root itself (IsoCarry::Reaches).
    bool checked = false;
};

/// A walk over an image whose descriptors lie whole in covered bytes in front of a room: whether anything that its
/// readers read runs on into the room.
class IsoCarry
{
public:
    explicit IsoCarry(const CarriedHeader& carried)
        : carried_(carried), room_(kIsoSystemAreaSize + carried.toRoom),
          fileEnd_(carried.fileSize - (carried.position - kIsoSystemAreaSize))
    {}

    bool Reaches()
    {
        for (std::uint64_t index = 0; index < kIsoMostDescriptors; ++index)
        {
            const std::uint64_t at = index * kIsoSectorSize;
            if (Past(kIsoSystemAreaSize + at, kIsoSectorSize))
                return index != 0;
            const std::optional<vyr::ByteRange> read = Bytes(kIsoSystemAreaSize + at, kIsoSectorSize);
            if (!read)
                return true;
            const vyr::ByteRange descriptor = *read;
            // The readers open no image without a descriptor behind its first (DetectIso9660).
            const bool standard = std::equal(std::begin(kIsoStandardId), std::end(kIsoStandardId),
                                             descriptor.begin() + kIsoStandardIdField);
            if (!standard && index == 1)
                return false;
            if (!standard || descriptor[0] == kIsoTerminatorType)
                break;
            Spend(carried_, kIsoSectorSize);
            if (descriptor[0] == kIsoPrimaryType || descriptor[0] == kIsoSupplementaryType)
            {
                // Every image with Joliet names holds a supplementary descriptor behind its primary one, which the
                // pass hands on as a descriptor of its own, as though it began an image a sector further on: there
                // the root's first record names the sector in front of it, where the root lies, and no reader opens
                // that image in front of the one that it lies in. A root that names itself is walked.
                const bool checked = index == 0 && descriptor[0] == kIsoSupplementaryType;
                if (Record(descriptor.subspan(kIsoRootRecordField, kIsoRootRecordSize), checked))
                    return true;
            }
            else if (descriptor[0] == kIsoBootRecordType &&
                     BootCatalog(vyr::LoadLe<std::uint32_t>(descriptor, kIsoBootCatalogField) * kIsoSectorSize))
                return true;
        }
        for (std::uint64_t walked = 0; !pending_.empty(); ++walked)
        {
            const IsoArea area = pending_.back();
            pending_.pop_back();
            if (walked == kIsoMostAreas || Past(area.begin, area.size))
                return true;
            if (!Spend(carried_, std::max(area.size, kIsoSectorSize)))
                return false;
            const std::optional<vyr::ByteRange> bytes = Bytes(area.begin, area.size);
            if (!bytes || (area.directory ? Directory(area, *bytes) : Continuation(*bytes)))
                return true;
        }
        return false;
    }

private:
    /// Whether `size` bytes from `begin` of the image run on into the room or lie in front of the descriptors, where
    /// the walk does not read.
    bool Past(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(begin, size);
        return begin < kIsoSystemAreaSize || !end || *end > room_;
    }

    /// The `size` bytes from `begin` of the image, which Past lets the walk read: from the covered bytes that the pass
    /// holds or read on through the file (CoveredAt), valid until the next; an area longer than a window that lies
    /// past the bytes held is copied a window at a time. None where they cannot be read, which counts.
    std::optional<vyr::ByteRange> Bytes(std::uint64_t begin, std::uint64_t size)
    {
        return CoveredCopy(carried_, begin - kIsoSystemAreaSize, size, copy_);
    }

    /// Whether data of `size` bytes from `begin` that a reader writes reaches into the room: data that starts past the
    /// end of the file it does not read.
    bool DataReaches(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(begin, size);
        return size != 0 && begin < fileEnd_ && (!end || *end > room_);
    }

    /// A directory record: its extent, as a directory to read or a file's data, and a continuation area that its
    /// system use names.
    bool Record(vyr::ByteRange record, bool checked = false)
    {
        const std::uint64_t extent = vyr::LoadLe<std::uint32_t>(record, kIsoRecordExtentField);
        const std::uint64_t size = vyr::LoadLe<std::uint32_t>(record, kIsoRecordSizeField);
        // Readers read an extended attribute record's blocks in front of the data, or take the data from the extent.
        const std::uint64_t front = record[kIsoRecordExtAttrField] * kIsoSectorSize;
        if ((record[kIsoRecordFlagsField] & kIsoDirectoryFlag) != 0)
        {
            if (size != 0)
                pending_.push_back({extent * kIsoSectorSize, size + front, true, checked});
        }
        else if (DataReaches(extent * kIsoSectorSize, front + size))
            return true;
        const std::size_t nameEnd = kIsoRecordFixedSize + record[kIsoRecordNameLengthField];
        return nameEnd < record.size() && Continuation(record.subspan(nameEnd));
    }

    /// Whether a continuation area that system use names runs on into the room; those in covered bytes are read in
    /// turn. The entry is looked for at any byte, however the entries in front lie.
    bool Continuation(vyr::ByteRange use)
    {
        for (auto at = use.begin(); use.end() - at >= static_cast<std::ptrdiff_t>(kSuspContinuationSize); ++at)
        {
            at = std::search(at, use.end(), std::begin(kSuspContinuation), std::end(kSuspContinuation));
            if (use.end() - at < static_cast<std::ptrdiff_t>(kSuspContinuationSize))
                break;
            const vyr::ByteRange entry(&*at, kSuspContinuationSize);
            const std::uint64_t block = vyr::LoadLe<std::uint32_t>(entry, kSuspContinuationBlockField);
            const std::uint64_t offset = vyr::LoadLe<std::uint32_t>(entry, kSuspContinuationOffsetField);
            const std::uint64_t length = vyr::LoadLe<std::uint32_t>(entry, kSuspContinuationLengthField);
            if (length != 0)
                pending_.push_back({block * kIsoSectorSize + offset, length, false});
        }
        return false;
    }

    /// The records of a directory, `bytes`, each within its sector: a record of no length ends the sector's.
    bool Directory(const IsoArea& area, vyr::ByteRange bytes)
    {
        for (std::uint64_t at = 0; at < bytes.size();)
        {
            const std::uint8_t length = bytes[static_cast<std::size_t>(at)];
            const std::uint64_t sectorEnd =
                std::min<std::uint64_t>((at / kIsoSectorSize + 1) * kIsoSectorSize, bytes.size());
            if (length == 0 || at + kIsoRecordFixedSize > sectorEnd)
            {
                at = sectorEnd;
                continue;
            }
            // A record that a reader reads whole runs on past the directory's size where it says, into the room too.
            if (area.begin + at + length > room_)
                return true;
            const vyr::ByteRange record =
                bytes.subspan(static_cast<std::size_t>(at),
                              static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size() - at)));
            const bool first = at == 0;
            at += std::max<std::uint64_t>(length, kIsoRecordFixedSize);
            const bool self = record[kIsoRecordNameLengthField] == 1 && record.size() > kIsoRecordFixedSize &&
                              record[kIsoRecordFixedSize] <= 1 && (record[kIsoRecordFlagsField] & kIsoDirectoryFlag);
            // A directory's own record and its parent's are read for their system use alone.
            if (area.checked && first &&
                (!self || vyr::LoadLe<std::uint32_t>(record, kIsoRecordExtentField) * kIsoSectorSize != area.begin))
                return false;
            if (self)
            {
                const std::size_t nameEnd = kIsoRecordFixedSize + 1;
                if (nameEnd < record.size() && Continuation(record.subspan(nameEnd)))
                    return true;
                continue;
            }
            if (record.size() >= kIsoRecordFixedSize && Record(record))
                return true;
        }
        return false;
    }

    /// The boot catalogue at `begin`: 7z writes each entry's image, the sectors that it says or the diskette that it
    /// emulates, a hard disk's the sectors that it says (measured on genisoimage's and xorriso's -hard-disk-boot images
    /// whose catalogue states 0 to 0xFFFF sectors and whose image's partitions run past the file's end or are none). It
    /// reads the sections' entries on past the catalogue's first sector, however many they are (measured with 5000
    /// entries in one section and with sections behind one another), so the walk reads them a sector at a time, and a
    /// catalogue that runs on into the room counts.
    bool BootCatalog(std::uint64_t begin)
    {
        std::uint64_t sectorAt = UINT64_MAX;
        vyr::ByteRange sector;
        // The catalogue's entry at `at`, in the sector read last or the one that the walk reads for it; none where it
        // runs on into the room or cannot be read, or where the walk spent the checks' budget (`spent`).
        bool spent = false;
        const auto read = [&](std::uint64_t at) -> std::optional<vyr::ByteRange> {
            const std::uint64_t from = at / kIsoSectorSize * kIsoSectorSize;
            if (from != sectorAt)
            {
                const auto sectorBegin = vyr::CheckedAdd(begin, from);
                const std::optional<vyr::ByteRange> bytes = !sectorBegin || Past(*sectorBegin, kIsoSectorSize)
                                                                ? std::nullopt
                                                                : Bytes(*sectorBegin, kIsoSectorSize);
                if (!bytes)
                    return std::nullopt;
                if (!Spend(carried_, kIsoSectorSize))
                {
                    spent = true;
                    return std::nullopt;
                }
                sector = *bytes;
                sectorAt = from;
            }
            return sector.subspan(static_cast<std::size_t>(at - from), kElToritoEntrySize);
        };
        const auto reaches = [&](vyr::ByteRange entry) {
            const std::uint8_t media = entry[kElToritoMediaField] & kElToritoMediaMask;
            const std::uint64_t load = vyr::LoadLe<std::uint32_t>(entry, kElToritoLoadField) * kIsoSectorSize;
            const std::uint64_t sectors = vyr::LoadLe<std::uint16_t>(entry, kElToritoSectorsField);
            // 7z writes a no-emulation image of no sector or one from its load sector to the file's end.
            if (media == kElToritoNoEmulation && sectors <= 1)
                return load < fileEnd_;
            const std::uint64_t size = media < std::size(kElToritoDisketteSizes) && media != 0
                                           ? kElToritoDisketteSizes[media]
                                           : sectors * kElToritoSectorSize;
            return DataReaches(load, std::max(size, sectors * kElToritoSectorSize));
        };
        // The validation entry, the default entry, then sections, each a header and its entries.
        std::optional<vyr::ByteRange> entry = read(kElToritoEntrySize);
        if (!entry || reaches(*entry))
            return !spent;
        for (std::uint64_t at = 2 * kElToritoEntrySize;;)
        {
            entry = read(at);
            if (!entry)
                return !spent;
            const std::uint8_t header = (*entry)[0];
            if (header != kElToritoMoreSections && header != kElToritoLastSection)
                break;
            std::uint64_t entries = vyr::LoadLe<std::uint16_t>(*entry, kElToritoSectionEntriesField);
            for (at += kElToritoEntrySize; entries != 0; at += kElToritoEntrySize)
            {
                entry = read(at);
                if (!entry)
                    return !spent;
                if ((*entry)[0] == kElToritoExtension)
                    continue;
                if (reaches(*entry))
                    return true;
                --entries;
            }
            if (header == kElToritoLastSection)
                break;
        }
        return false;
    }

    const CarriedHeader& carried_;
    /// A directory's or a continuation area's bytes, where they are longer than a window.
    vyr::Bytes copy_;
    /// Where the room starts and the file ends, from the image's start.
    const std::uint64_t room_;
    const std::uint64_t fileEnd_;
    vyr::vector_t<IsoArea> pending_;
};

/// A descriptor that lies whole in covered bytes in front of a room of a file that 7z does not recognise: 7z, plain and
/// -tiso, unar and bsdtar (at 32 KiB of a file) read the descriptors behind it, each primary and supplementary
/// one's directories from its root down and the files' data where their records place it, and 7z the boot images
/// that El Torito's catalogue names. So the image reaches the room where a directory or a continuation area of system
/// use (which holds Rock Ridge's names) runs on into it, or where a file's data does; the readers write its bytes from
/// there whatever the covered bytes in front hold (measured on images that genisoimage made, plain, with Joliet and
/// with Rock Ridge, behind 0 and 4 KiB of a part). The path tables they do not read: images whose path tables are zeros
/// are written out whole. The walk takes each descriptor as the one at 32 KiB of an image, as the readers that find it
/// take it there, and reads the directories on through the file (CoveredAt), wherever in front of the room they lie: a
/// session that xorriso adds puts its directories behind the data before.
/// Whether `descriptor`, the first of an image, is one that its readers take in a file of `fileSize` bytes
/// (DetectIso9660); the caller looks at the descriptor behind it.
bool TakesDescriptor(vyr::ByteRange descriptor, std::uint64_t fileSize)
{
    const std::uint64_t rootExtent = vyr::LoadLe<std::uint32_t>(descriptor, kIsoRootExtentField);
    return (descriptor[0] == kIsoPrimaryType || descriptor[0] == kIsoSupplementaryType) &&
           std::equal(std::begin(kIsoStandardId), std::end(kIsoStandardId), descriptor.begin() + kIsoStandardIdField) &&
           descriptor[kIsoVersionField] <= kIsoLatestVersion &&
           vyr::LoadLe<std::uint16_t>(descriptor, kIsoBlockSizeField) == kIsoBlockSize &&
           rootExtent * kIsoSectorSize < fileSize && vyr::LoadLe<std::uint32_t>(descriptor, kIsoRootSizeField) != 0;
}

/// How far in front of a session's descriptors xorriso writes a copy of them at 32 KiB of the file, where a session
/// that starts 64 KiB in would have its own.
constexpr std::uint64_t kIsoSessionCopyDistance = 2 * kIsoSystemAreaSize;

/// Where in a primary descriptor unar looks for the volume's size, its set's size, the root's record length and flags,
/// and the file structure's version.
constexpr std::size_t kIsoVolumeSpaceSizeField = 80;
constexpr std::size_t kIsoVolumeSetSizeField = 120;
constexpr std::size_t kIsoFileStructureVersionField = 881;
constexpr std::uint8_t kIsoStandardVersion = 1;

/// Whether `descriptor`, a front image's first, is one that 7z -tiso, plain 7z and unar all open: unar only a primary
/// descriptor of version 1 (and, to be sure, one whose volume, set, root directory and file structure are there), 7z
/// only a set that ends with a terminator (the caller looks for that).
bool BothReadersOpen(vyr::ByteRange descriptor, std::uint64_t fileSize)
{
    return TakesDescriptor(descriptor, fileSize) && descriptor[0] == kIsoPrimaryType &&
           descriptor[kIsoVersionField] == kIsoStandardVersion &&
           vyr::LoadLe<std::uint32_t>(descriptor, kIsoVolumeSpaceSizeField) != 0 &&
           vyr::LoadLe<std::uint16_t>(descriptor, kIsoVolumeSetSizeField) != 0 &&
           descriptor[kIsoRootRecordField] != 0 &&
           (descriptor[kIsoRootRecordField + kIsoRecordFlagsField] & kIsoDirectoryFlag) != 0 &&
           descriptor[kIsoFileStructureVersionField] != 0;
}

/// Whether the descriptor at the carried position lies 64 KiB behind one of an image that the readers take, in the
/// same covered bytes: 7z -tiso, plain 7z and unar open that image and look no further, so none reads an image from
/// the later descriptor. xorriso writes its session's descriptors 96 KiB into the file and their copy at 32 KiB, each
/// naming the root by its sector of the file, so the later ones taken as an image 64 KiB on place its root in the
/// files' data. Each reader opens the image 64 KiB on where it refuses the one in front (measured: 7z -tiso where the
/// front's set holds no terminator, a second primary or zeros behind the first; unar where the front descriptor's
/// version is 0 or 2 or it is a supplementary one), so the front must be one that both open, its set ending with a
/// terminator of version 1 in front of the later descriptor; any other is walked.
bool IsBehindTakenImage(const CarriedHeader& carried)
{
    if (!carried.file || carried.position < kIsoSessionCopyDistance + kIsoSystemAreaSize)
        return false;
    const std::uint64_t earlier = carried.position - kIsoSessionCopyDistance;
    if (earlier < carried.coveredFrom || !Spend(carried, kOutOfViewCost))
        return false;
    std::array<std::uint8_t, kIsoSectorSize> front;
    if (vyr::FAILED(ReadExact(*carried.file, earlier, front)) || !BothReadersOpen(front, carried.fileSize))
        return false;
    for (std::uint64_t at = earlier + kIsoSectorSize; at < carried.position; at += kIsoSectorSize)
    {
        std::array<std::uint8_t, kIsoDescriptorIdSize> id;
        if (!Spend(carried, kOutOfViewCost) || vyr::FAILED(ReadExact(*carried.file, at, id)) ||
            !std::equal(std::begin(kIsoStandardId), std::end(kIsoStandardId), id.begin() + kIsoStandardIdField) ||
            id[kIsoVersionField] != kIsoStandardVersion)
            return false;
        if (id[0] == kIsoTerminatorType)
            return true;
    }
    return false;
}

bool CarryIso9660(const CarriedHeader& carried)
{
    if (carried.toRoom < kIsoSectorSize || carried.position < kIsoSystemAreaSize ||
        carried.held.size() < kIsoSectorSize)
        return false;
    // The descriptor as DetectIso9660 takes it; the next one the walk reads, in the room too.
    if (!TakesDescriptor(carried.held.first(kIsoSectorSize), carried.fileSize) || IsBehindTakenImage(carried))
        return false;
    return IsoCarry(carried).Reaches();
}

// The descriptor's type lies in front of its standard identifier. Its other fields lie behind it: a descriptor whose
// identifier covered bytes hold holds there what the signer wrote. The carry reaches as far as 7z's search: an image
// that genisoimage made, 9 MiB into a plain file or into a signed image's overlay, none of 7z, plain or -tiso, unar
// and bsdtar opens, where 7z opens it 1 MiB in.
constexpr SignedArchiveDetector kDetectors[] = {
    // The descriptor as far as its root directory's size.
    {UncoveredArchive::Iso9660, kIsoStandardId, DetectIso9660, kIsoStandardIdField, nullptr,
     HeaderBefore(kIsoRootSizeField + sizeof(std::uint32_t) - kIsoStandardIdField), kIsoStandardIdField, 0,
     CarryIso9660, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kIso9660Kind = {
    "ISO 9660",
    "7z -tiso, plain 7z, unar, bsdtar",
    "a primary or supplementary descriptor at least 32 KiB into any file; in covered bytes in front of a room in the "
    "first 8 MiB of any file, where a directory, a continuation area, a file's data or a "
    "boot image that the descriptors name from their roots down reaches into the room (CarryIso9660)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
