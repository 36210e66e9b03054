// Compound file (OLE, MSI): a header as 7z takes it anywhere, and as unar takes it at the start of a file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Compound file ([MS-CFB] 2.2): the magic, the minor version 0x3E at 24, the byte order mark at 28 (0xFFFE), a major
// version of 3 with sectors of 512 bytes or of 4 with 4096, mini sectors of 64 bytes, six reserved bytes of zero at
// 34, no directory sectors counted at 40 in version 3, FAT sectors counted at 44, a mini stream cutoff of 4096 at 56,
// and where no DIFAT sector is counted at 72, none named at 68.
constexpr std::uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kCompoundMinorField = 24;
constexpr std::size_t kCompoundMajorField = 26;
constexpr std::size_t kCompoundByteOrderField = 28;
constexpr std::size_t kCompoundSectorShiftField = 30;
constexpr std::size_t kCompoundMiniShiftField = 32;
constexpr std::size_t kCompoundReservedField = 34;
constexpr std::size_t kCompoundReservedSize = 6;
constexpr std::size_t kCompoundDirectorySectorsField = 40;
constexpr std::size_t kCompoundFatSectorsField = 44;
constexpr std::size_t kCompoundCutoffField = 56;
constexpr std::size_t kCompoundFirstDifatField = 68;
constexpr std::size_t kCompoundDifatSectorsField = 72;
constexpr std::size_t kCompoundFieldsRead = 76;
constexpr std::uint16_t kCompoundMinor = 0x3E;
constexpr std::uint16_t kCompoundByteOrder = 0xFFFE;
constexpr std::uint16_t kCompoundMiniShift = 6;
constexpr std::uint32_t kCompoundCutoff = 4096;
constexpr std::uint32_t kCompoundEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kCompoundFree = 0xFFFFFFFF;

/// Whether 7z, told no type or `-tcompound`, takes the header as a compound file's at all: by the minor version, the
/// byte order mark, the major version with its sector size and the mini sectors' size. Where one of these is not as it
/// wants, it looks on through the file, and told the type opens the first header behind that it takes "with offset",
/// as it does an installer's compound file in its free sectors whose own header's minor version (outside any digest)
/// is other than 0x3E; where they are, it reads the header's other fields (TakesCompoundHeader), and at a file's start
/// a header that fails those is a "Headers Error" that ends its reading of the file, writing nothing (measured on
/// mutations of every field of an installer that msibuild made and osslsigncode signed, each bit, 0, 1 and the top
/// values, with msibuild's compound file in its free sectors).
bool SevenZipTakesCompoundSignature(vyr::ByteRange header) noexcept
{
    const auto major = vyr::LoadLe<std::uint16_t>(header, kCompoundMajorField);
    const auto shift = vyr::LoadLe<std::uint16_t>(header, kCompoundSectorShiftField);
    return vyr::LoadLe<std::uint16_t>(header, kCompoundByteOrderField) == kCompoundByteOrder &&
           vyr::LoadLe<std::uint16_t>(header, kCompoundMinorField) == kCompoundMinor &&
           ((major == 3 && shift == 9) || (major == 4 && shift == 12)) &&
           vyr::LoadLe<std::uint16_t>(header, kCompoundMiniShiftField) == kCompoundMiniShift;
}

/// Whether the header, by its fields, is one that 7z or unar takes where it lies. 7z, told no type or `-tcompound`,
/// finds the header anywhere in a file that it does not recognise; unar opens one only at the start of a file, and
/// takes it there by its byte order mark alone. Measured on mutations of every field of an installer that msibuild
/// made: the class, the transaction signature and the DIFAT sectors where some are counted count for nothing in 7z,
/// and the counts and first sectors of the FAT, the directory and the mini FAT move what either reads, as do the
/// sector sizes, the mini stream cutoff and the minor and major versions in unar.
bool TakesCompoundHeader(vyr::ByteRange header, bool atStart) noexcept
{
    if (vyr::LoadLe<std::uint16_t>(header, kCompoundByteOrderField) != kCompoundByteOrder)
        return false;
    if (atStart)
        return true;
    const auto major = vyr::LoadLe<std::uint16_t>(header, kCompoundMajorField);
    const auto firstDifat = vyr::LoadLe<std::uint32_t>(header, kCompoundFirstDifatField);
    const vyr::ByteRange reserved = header.subspan(kCompoundReservedField, kCompoundReservedSize);
    return SevenZipTakesCompoundSignature(header) &&
           std::all_of(reserved.begin(), reserved.end(), [](std::uint8_t byte) { return byte == 0; }) &&
           (major != 3 || vyr::LoadLe<std::uint32_t>(header, kCompoundDirectorySectorsField) == 0) &&
           vyr::LoadLe<std::uint32_t>(header, kCompoundFatSectorsField) != 0 &&
           vyr::LoadLe<std::uint32_t>(header, kCompoundCutoffField) == kCompoundCutoff &&
           (vyr::LoadLe<std::uint32_t>(header, kCompoundDifatSectorsField) != 0 || firstDifat == kCompoundEndOfChain ||
            firstDifat == kCompoundFree);
}

vyr::result_t DetectCompoundFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCompoundFieldsRead);
    return Found(header && TakesCompoundHeader(*header, probe.position == 0));
}

// The header's other fields that the readers follow: the first sectors of the directory and the mini FAT, and the
// DIFAT's first 109 entries, which name the first FAT sectors. Each sector n lies at (n + 1) sectors from the header's
// start; numbers from kCompoundFirstSpecial up mark no sector.
constexpr std::size_t kCompoundFirstDirectoryField = 48;
constexpr std::size_t kCompoundFirstMiniFatField = 60;
constexpr std::size_t kCompoundHeaderDifatField = 76;
constexpr std::size_t kCompoundHeaderDifatEntries = 109;
constexpr std::size_t kCompoundHeaderSize = 512;
constexpr std::uint32_t kCompoundFirstSpecial = 0xFFFFFFFA;
// A directory entry: its type at 66 (a storage 1, a stream 2, the root 5), its first sector at 116, its size at 120
// (the low 32 bits, which decide whether it lies in the mini stream).
constexpr std::size_t kCompoundEntrySize = 128;
constexpr std::size_t kCompoundEntryTypeField = 66;
constexpr std::size_t kCompoundEntryStartField = 116;
constexpr std::size_t kCompoundEntrySizeField = 120;
constexpr std::uint8_t kCompoundStreamEntry = 2;
constexpr std::uint8_t kCompoundRootEntry = 5;

/// The walk of a compound file's tables, in the covered bytes from its header up to the room: the last sector that
/// anything the readers read names.
class CompoundWalk
{
public:
    CompoundWalk(const CarriedHeader& carried, vyr::ByteRange header, std::uint64_t sectorSize)
        : carried_(carried), header_(header), sectorSize_(sectorSize)
    {}

    /// Whether the readers read a sector that reaches into the room, or one past what the pass holds.
    bool Reaches()
    {
        const vyr::ByteRange header = header_;
        const std::uint32_t fatSectors = vyr::LoadLe<std::uint32_t>(header, kCompoundFatSectorsField);
        const std::uint32_t cutoff = vyr::LoadLe<std::uint32_t>(header, kCompoundCutoffField);
        Name(vyr::LoadLe<std::uint32_t>(header, kCompoundFirstDirectoryField));
        Name(vyr::LoadLe<std::uint32_t>(header, kCompoundFirstMiniFatField));
        // The FAT's sectors: the header's DIFAT entries, then those of the DIFAT's sectors, each ending with the next.
        vyr::vector_t<std::uint32_t> fat;
        for (std::size_t index = 0; index < kCompoundHeaderDifatEntries && fat.size() < fatSectors; ++index)
            fat.push_back(vyr::LoadLe<std::uint32_t>(header, kCompoundHeaderDifatField + 4 * index));
        std::uint32_t difat = vyr::LoadLe<std::uint32_t>(header, kCompoundFirstDifatField);
        for (std::uint32_t count = vyr::LoadLe<std::uint32_t>(header, kCompoundDifatSectorsField);
             count != 0 && difat < kCompoundFirstSpecial && fat.size() < fatSectors; --count)
        {
            const std::optional<vyr::ByteRange> sector = Sector(difat);
            if (!sector)
                return true;
            const std::size_t entries = static_cast<std::size_t>(sectorSize_ / 4) - 1;
            for (std::size_t index = 0; index < entries && fat.size() < fatSectors; ++index)
                fat.push_back(vyr::LoadLe<std::uint32_t>(*sector, 4 * index));
            difat = vyr::LoadLe<std::uint32_t>(*sector, 4 * entries);
        }
        // Every sector that the FAT names or holds in use.
        table_.clear();
        for (const std::uint32_t number : fat)
        {
            if (number >= kCompoundFirstSpecial)
                continue;
            const std::optional<vyr::ByteRange> sector = Sector(number);
            if (!sector)
                return true;
            for (std::size_t at = 0; at < sector->size(); at += 4)
            {
                const auto next = vyr::LoadLe<std::uint32_t>(*sector, at);
                table_.push_back(next);
                if (next != kCompoundFree)
                    Name(static_cast<std::uint32_t>(table_.size() - 1));
                Name(next);
            }
        }
        if (failed_)
            return true;
        // The directory's entries name the streams' first sectors, which no FAT entry names.
        std::uint32_t directory = vyr::LoadLe<std::uint32_t>(header, kCompoundFirstDirectoryField);
        for (std::size_t walked = 0; directory < kCompoundFirstSpecial && walked <= table_.size(); ++walked)
        {
            const std::optional<vyr::ByteRange> sector = Sector(directory);
            if (!sector)
                return true;
            for (std::size_t at = 0; at + kCompoundEntrySize <= sector->size(); at += kCompoundEntrySize)
            {
                // A stream shorter than the cutoff lies in the mini stream, its first sector one of 64 bytes there.
                const std::uint8_t type = (*sector)[at + kCompoundEntryTypeField];
                const bool inSectors = type == kCompoundRootEntry ||
                                       (type == kCompoundStreamEntry &&
                                        vyr::LoadLe<std::uint32_t>(*sector, at + kCompoundEntrySizeField) >= cutoff);
                if (inSectors)
                    Name(vyr::LoadLe<std::uint32_t>(*sector, at + kCompoundEntryStartField));
            }
            directory = directory < table_.size() ? table_[directory] : kCompoundEndOfChain;
        }
        return failed_ || (last_ && !Sector(*last_));
    }

private:
    /// Takes note of a sector that the readers read.
    void Name(std::uint32_t number) noexcept
    {
        if (number < kCompoundFirstSpecial && (!last_ || number > *last_))
            last_ = number;
    }

    /// The sector's bytes, where they lie in the covered bytes and the checks may look at them: read on through the
    /// file past those that the pass holds (CoveredAt), valid until the next sector's.
    std::optional<vyr::ByteRange> Sector(std::uint32_t number)
    {
        const std::optional<vyr::ByteRange> sector =
            Spend(carried_, sectorSize_) ? CoveredAt(carried_, (std::uint64_t{number} + 1) * sectorSize_, sectorSize_)
                                         : std::nullopt;
        if (!sector)
            failed_ = true;
        return sector;
    }

    const CarriedHeader& carried_;
    const vyr::ByteRange header_;
    const std::uint64_t sectorSize_;
    vyr::vector_t<std::uint32_t> table_;
    std::optional<std::uint32_t> last_;
    bool failed_ = false;
};

/// A header that lies whole in covered bytes in front of a room, which 7z or unar takes (DetectCompoundFile): both read
/// the FAT's sectors that the header's DIFAT and the DIFAT's sectors name, the directory's and the mini FAT's chains,
/// and each stream by its chain from the first sector that its directory entry states (a short one from the mini
/// stream, which the root entry's chain holds), and write each stream out. So the file reaches the room where any
/// sector that the header, the FAT or the directory names, or that the FAT holds in use, reaches into it (measured on
/// wixl's installers whose Binary stream the room holds from 200 bytes in, the FAT and the directory kept, which 7z,
/// plain and -tcompound, and unar write out, and behind whole installers, from which neither writes the room's
/// bytes). A walk that leaves the covered bytes counts; one that the checks' budget stops takes nothing.
bool CarryCompoundFile(const CarriedHeader& carried)
{
    const vyr::ByteRange covered = CarriedBytes(carried);
    if (covered.size() < kCompoundFieldsRead || !TakesCompoundHeader(covered, carried.position == 0))
        return false;
    // The DIFAT's entries in the header that the room holds are the forger's, and name the FAT's sectors.
    if (covered.size() < kCompoundHeaderSize)
        return true;
    const auto shift = vyr::LoadLe<std::uint16_t>(covered, kCompoundSectorShiftField);
    // A sector of another size than 512 bytes or 4 KiB, which only a file at the start may state: readers refuse it.
    if (shift != 9 && shift != 12)
        return false;
    CompoundWalk walk(carried, covered.first(kCompoundHeaderSize), std::uint64_t{1} << shift);
    return walk.Reaches();
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompoundFile, kCompoundMagic, DetectCompoundFile, 0, SevenZipSearchReach,
     HeaderBefore(kCompoundFieldsRead), 0, 0, CarryCompoundFile, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{},
     false, true},
};

} // namespace

bool SevenZipOpensCompoundFile(vyr::ByteRange header) noexcept
{
    return header.size() >= kCompoundFieldsRead &&
           std::ranges::equal(header.first(sizeof(kCompoundMagic)), kCompoundMagic) &&
           SevenZipTakesCompoundSignature(header);
}

constinit const ArchiveKind kCompoundFileKind = {
    "compound file",
    "7z, told no type or -tcompound, in a file that it does not recognise, and told the kind's type in any file; unar",
    "the magic starting in the first 8 MiB of any file for 7z; at its start for unar; whole in covered bytes in front "
    "of a room in the first 8 MiB, where a sector that its header, FAT or directory names or holds in use reaches into "
    "the room (CarryCompoundFile)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
