#include "compound_file_binary_reader/compound_file_sectors.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>

namespace filesystem_services::detail {
namespace {

// [MS-CFB] 2.2
constexpr std::uint32_t kHeaderSize = 512;
constexpr std::size_t kMajorVersionField = 0x1A;
constexpr std::size_t kByteOrderField = 0x1C;
constexpr std::size_t kSectorShiftField = 0x1E;
constexpr std::size_t kMiniSectorShiftField = 0x20;
constexpr std::size_t kFatSectorsCountField = 0x2C;
constexpr std::size_t kDirStartField = 0x30;
constexpr std::size_t kMiniSectorCutoffField = 0x38;
constexpr std::size_t kMiniFatStartField = 0x3C;
constexpr std::size_t kMiniFatCountField = 0x40;
constexpr std::size_t kDifStartField = 0x44;
constexpr std::size_t kDifSectorsCountField = 0x48;
constexpr std::size_t kDifatField = 0x4C;
constexpr std::uint32_t kHeaderDifatEntries = 109;

// [MS-CFB] 2.2 fixes these values. Other readers follow the header's mini sector size, which this one takes as fixed,
// and signers refuse the other values, so a header that departs from them could hold the signed streams for one
// reader and other streams for another: it makes no compound file.
constexpr std::uint16_t kLittleEndian = 0xFFFE;
constexpr std::uint16_t kMiniSectorShift = 6;
constexpr std::uint32_t kMiniSectorCutoff = 4096;
/// Each major version has a sector size of its own.
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 2> kSectorShiftByVersion = {{{3, 9}, {4, 12}}};

/// Whether the header holds the values that the format fixes.
bool HasFixedValues(vyr::ByteRange header)
{
    const auto field = [header](std::size_t offset) { return vyr::LoadLe<std::uint16_t>(header, offset); };
    const std::pair version(field(kMajorVersionField), field(kSectorShiftField));
    return field(kByteOrderField) == kLittleEndian && field(kMiniSectorShiftField) == kMiniSectorShift &&
           vyr::LoadLe<std::uint32_t>(header, kMiniSectorCutoffField) == kMiniSectorCutoff &&
           std::find(kSectorShiftByVersion.begin(), kSectorShiftByVersion.end(), version) !=
               kSectorShiftByVersion.end();
}

/// Whether the header counts the DIFAT sectors that its count of FAT sectors needs: none up to the header's own 109
/// entries, then one for each sector's worth beyond them. This reader follows the chain from the first DIFAT sector as
/// far as the FAT sectors that it looks up, whatever the count says; olefile refuses a count that differs ("incorrect
/// DIFAT") and msitools opens no file whose chain does not hold that many, so the count is not left unread.
bool CountsItsDifatSectors(vyr::ByteRange header, std::uint32_t fatPerDif)
{
    const std::uint32_t fatSectors = vyr::LoadLe<std::uint32_t>(header, kFatSectorsCountField);
    const std::uint64_t beyondHeader = fatSectors > kHeaderDifatEntries ? fatSectors - kHeaderDifatEntries : 0;
    return vyr::LoadLe<std::uint32_t>(header, kDifSectorsCountField) == (beyondHeader + fatPerDif - 1) / fatPerDif;
}

} // namespace

vyr::result_t CompoundFileSectors::Init(IStreamReader* reader)
{
    reader_ = reader;
    vyr::WindowBytes header;
    VYR_RETURN_IF_FAILED(tracer_, Load(0, kHeaderSize, header), "Failed to load header.");
    header_ = cache_.Insert(0, std::move(header));
    if (!HasFixedValues(header_))
        VYR_RETURN(tracer_, vyr::errInvalidVersion,
                   "The header's version "
                       << vyr::LoadLe<std::uint16_t>(header_, kMajorVersionField) << ", byte order "
                       << vyr::LoadLe<std::uint16_t>(header_, kByteOrderField) << ", sector shift "
                       << vyr::LoadLe<std::uint16_t>(header_, kSectorShiftField) << ", mini sector shift "
                       << vyr::LoadLe<std::uint16_t>(header_, kMiniSectorShiftField) << " or cut-off "
                       << vyr::LoadLe<std::uint32_t>(header_, kMiniSectorCutoffField) << " is not the format's");

    const auto field = [this](std::size_t offset) { return vyr::LoadLe<std::uint32_t>(header_, offset); };
    const auto sectorShift = vyr::LoadLe<std::uint16_t>(header_, kSectorShiftField);
    geometry_ = {.fileSize = reader->GetSize(),
                 .sectorSize = 1U << sectorShift,
                 .dirStart = field(kDirStartField),
                 .difStart = field(kDifStartField),
                 .miniFatStart = field(kMiniFatStartField),
                 .miniFatCount = field(kMiniFatCountField),
                 .miniSectorCutoff = field(kMiniSectorCutoffField)};
    if (geometry_.sectorSize > geometry_.fileSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize);
    if (!CountsItsDifatSectors(header_, geometry_.FatPerDif()))
        VYR_RETURN(tracer_, vyr::errInvalidVersion,
                   "The header counts " << field(kDifSectorsCountField) << " DIFAT sectors for "
                                        << field(kFatSectorsCountField) << " FAT sectors");

    VYR_TRACE_DEBUG(tracer_, "MSI Header: sectorShift="
                                 << sectorShift
                                 << ", miniSectorShift=" << vyr::LoadLe<std::uint16_t>(header_, kMiniSectorShiftField)
                                 << ", sectorSize=" << geometry_.sectorSize << ", fatSectorsCount="
                                 << field(kFatSectorsCountField) << ", dirStart=" << geometry_.dirStart
                                 << ", difStart=" << geometry_.difStart << ", miniFatStart=" << geometry_.miniFatStart
                                 << ", miniSectorCutoff=" << geometry_.miniSectorCutoff
                                 << ", SectPerFat=" << geometry_.SectPerFat() << ", FatPerDif=" << geometry_.FatPerDif()
                                 << ", DirPerSect=" << geometry_.DirPerSect());
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::LoadFromSectors(std::uint32_t first, std::uint32_t position, std::uint32_t size,
                                                   vyr::WindowBytes& buffer) const
{
    const std::uint64_t offset = geometry_.OffsetOf(first);
    const std::uint64_t count = (std::uint64_t{position} + size + geometry_.sectorSize - 1) / geometry_.sectorSize;
    const std::uint64_t available = geometry_.fileSize - std::min(offset, geometry_.fileSize);
    VYR_PASS_IF_FAILED(CheckLoadedSize(offset, count * geometry_.sectorSize, available));
    return Load(offset + position, size, buffer);
}

vyr::result_t CompoundFileSectors::GetSector(std::uint32_t sector, vyr::ByteRange& view)
{
    view = cache_.Find(geometry_.OffsetOf(sector));
    if (!view.empty())
        return vyr::sOK;
    vyr::WindowBytes buffer;
    VYR_RETURN_IF_FAILED(tracer_, LoadFromSectors(sector, 0, geometry_.sectorSize, buffer));
    view = cache_.Insert(geometry_.OffsetOf(sector), std::move(buffer));
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::GetNextSect(std::uint32_t sector, std::uint32_t& next)
{
    if (!IsRegularSector(sector))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid sector value: " << sector);

    std::uint32_t fatSector = 0;
    VYR_PASS_IF_FAILED(FindFatSector(sector, fatSector));
    vyr::ByteRange fat;
    VYR_RETURN_IF_FAILED(tracer_, GetSector(fatSector, fat),
                         "Failed to get FAT sector. Sect=" << sector << ", fatSect=" << fatSector);
    next = GetTableEntry(fat, sector % geometry_.SectPerFat());
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::GetSectByIndex(std::uint32_t index, std::uint32_t start, std::uint32_t& sector)
{
    Chain& chain = chains_[start];
    if (chain.sectors.empty())
        chain.sectors.push_back(start);

    while (chain.sectors.size() <= index && IsRegularSector(chain.sectors.back()))
    {
        const std::size_t position = chain.sectors.size() - 1;
        const std::uint32_t current = chain.sectors.back();
        std::uint32_t next = 0;
        VYR_RETURN_IF_FAILED(tracer_, GetNextSect(current, next),
                             "Failed to get next sector for index=" << index << ", start=" << start
                                                                    << ", i=" << position << ", sect=" << current);
        // A sound chain lies in the file. Ending one where it leaves the file keeps it shorter than the file has
        // sectors; otherwise every entry of a FAT could add a link to the record of a chain that goes nowhere.
        if (IsRegularSector(next) && geometry_.OffsetOf(next) >= geometry_.fileSize)
            VYR_RETURN(tracer_, vyr::errOutOfRange,
                       "Sector past the end of the file for index=" << index << ", start=" << start
                                                                    << ", i=" << position << ", sect=" << next);
        if (!chain.successors.insert(next).second)
            VYR_RETURN(tracer_, vyr::errOutOfRange,
                       "Circular reference detected for index=" << index << ", start=" << start << ", i=" << position
                                                                << ", sect=" << current);
        chain.sectors.push_back(next);
    }

    const std::uint32_t found = index < chain.sectors.size() ? chain.sectors[index] : chain.sectors.back();
    if (index != 0 && !IsRegularSector(found))
        VYR_RETURN(tracer_, vyr::errOutOfRange,
                   "Invalid sector value=" << found << ", for index=" << index << ", sect=" << start);
    sector = found;
    return vyr::sOK;
}

void CompoundFileSectors::ForEachSectorFrom(std::uint64_t from, std::uint32_t start, const SectorVisit& visit)
{
    std::uint32_t sector = 0;
    // No link is followed twice, so a chain that loops ends where it returns.
    for (std::uint32_t position = 0; vyr::SUCCEEDED(GetSectByIndex(position, start, sector)) && IsRegularSector(sector);
         ++position)
    {
        const std::uint64_t offset = geometry_.OffsetOf(sector);
        vyr::ByteRange bytes;
        if (offset + geometry_.sectorSize > from && vyr::SUCCEEDED(GetSector(sector, bytes)))
            visit(position, offset, bytes);
    }
}

vyr::result_t CompoundFileSectors::FindTablesInUse(std::uint64_t from, std::uint64_t miniSectors,
                                                   vyr::vector_t<StreamSpan>& used)
{
    const std::uint32_t sectorCount = geometry_.SectorCount();
    const std::uint32_t fatCount = std::min(vyr::LoadLe<std::uint32_t>(header_, kFatSectorsCountField), sectorCount);
    // Neither the DIFAT's entries nor their count are signed. An entry that the count covers is read as a FAT sector,
    // which lies in the file; the others are free.
    const auto isDifatEntrySound = [&](std::uint64_t index, std::uint32_t entry) {
        return entry == kFreeSector || (index < fatCount && entry < sectorCount);
    };
    // Zeros follow the header's fields in a larger sector.
    used.push_back({0, kDifatField});
    AddSoundEntries(kDifatField, vyr::ByteRange(header_).subspan(kDifatField), 0, isDifatEntrySound, used);

    // Every FAT sector is looked up first, which finds the DIFAT's sectors too.
    const std::uint32_t perFat = geometry_.SectPerFat();
    const auto isFatEntrySound = [sectorCount](std::uint64_t index, std::uint32_t entry) {
        if (index < sectorCount)
            return !IsRegularSector(entry) || entry < sectorCount;
        return entry == kFreeSector || entry == 0;
    };
    for (std::uint32_t fatIndex = 0; fatIndex < fatCount; ++fatIndex)
    {
        std::uint32_t fatSector = 0;
        VYR_PASS_IF_FAILED(FindFatSectorByIndex(fatIndex, fatSector));
        vyr::ByteRange fat;
        if (fatSector < sectorCount && geometry_.OffsetOf(fatSector) + geometry_.sectorSize > from &&
            vyr::SUCCEEDED(GetSector(fatSector, fat)))
            AddSoundEntries(geometry_.OffsetOf(fatSector), fat, std::uint64_t{fatIndex} * perFat, isFatEntrySound,
                            used);
    }

    const std::uint32_t perDif = geometry_.FatPerDif();
    for (std::size_t position = 0; position < difatSectors_.size(); ++position)
    {
        const std::uint32_t difatSector = difatSectors_[position];
        const std::uint64_t offset = geometry_.OffsetOf(difatSector);
        vyr::ByteRange difat;
        if (difatSector >= sectorCount || offset + geometry_.sectorSize <= from ||
            vyr::FAILED(GetSector(difatSector, difat)))
            continue;
        const std::size_t linkField = std::size_t{perDif} * sizeof(std::uint32_t);
        AddSoundEntries(offset, difat.first(linkField), kHeaderDifatEntries + std::uint64_t{position} * perDif,
                        isDifatEntrySound, used);
        AddSoundEntries(
            offset + linkField, difat.subspan(linkField), 0,
            [&](std::uint64_t, std::uint32_t next) { return !IsRegularSector(next) || next < sectorCount; }, used);
    }

    // Signers may leave the end of a chain behind the mini sectors in use, so an entry names a mini sector of the mini
    // stream or is a marker.
    ForEachSectorFrom(from, geometry_.miniFatStart,
                      [&](std::uint64_t position, std::uint64_t offset, vyr::ByteRange miniFat) {
                          AddSoundEntries(
                              offset, miniFat, position * perFat,
                              [miniSectors](std::uint64_t, std::uint32_t entry) {
                                  return !IsRegularSector(entry) || entry < miniSectors;
                              },
                              used);
                      });
    return vyr::sOK;
}

void CompoundFileSectors::AddSoundEntries(std::uint64_t offset, vyr::ByteRange table, std::uint64_t firstIndex,
                                          const std::function<bool(std::uint64_t index, std::uint32_t entry)>& isSound,
                                          vyr::vector_t<StreamSpan>& used)
{
    for (std::size_t index = 0; index < table.size() / sizeof(std::uint32_t); ++index)
    {
        if (!isSound(firstIndex + index, GetTableEntry(table, index)))
            continue;
        const std::uint64_t begin = offset + index * sizeof(std::uint32_t);
        if (!used.empty() && used.back().end == begin)
            used.back().end += sizeof(std::uint32_t);
        else
            used.push_back({begin, begin + sizeof(std::uint32_t)});
    }
}

vyr::result_t CompoundFileSectors::Load(std::uint64_t offset, std::uint32_t size, vyr::WindowBytes& buffer) const
{
    buffer.resize(size);
    return CheckLoadedSize(offset, size, reader_->Read(offset, buffer.data(), size));
}

vyr::result_t CompoundFileSectors::CheckLoadedSize(std::uint64_t offset, std::uint64_t required,
                                                   std::uint64_t actual) const
{
    if (actual < required)
        VYR_RETURN(tracer_, vyr::errBufferTooSmall,
                   "Failed to load sector. Offset: " << offset << ", Required size: " << required
                                                     << ", Actual read: " << actual);
    return vyr::sOK;
}

/// Finds the FAT sector that holds the entry of `sector`.
vyr::result_t CompoundFileSectors::FindFatSector(std::uint32_t sector, std::uint32_t& fatSector)
{
    return FindFatSectorByIndex(sector / geometry_.SectPerFat(), fatSector);
}

std::uint64_t CompoundFileSectors::GetSectorsEnd() const noexcept
{
    const std::uint64_t whole = geometry_.fileSize / geometry_.sectorSize - 1;
    const std::uint64_t described =
        std::uint64_t{vyr::LoadLe<std::uint32_t>(header_, kFatSectorsCountField)} * geometry_.SectPerFat();
    return (std::min(whole, described) + 1) * geometry_.sectorSize;
}

vyr::result_t CompoundFileSectors::FindFatSectorByIndex(std::uint32_t fatIndex, std::uint32_t& fatSector)
{
    if (fatIndex < kHeaderDifatEntries)
    {
        fatSector = GetTableEntry(vyr::ByteRange(header_).subspan(kDifatField), fatIndex);
        return vyr::sOK;
    }

    const std::uint32_t entry = fatIndex - kHeaderDifatEntries;
    const std::size_t wanted = entry / geometry_.FatPerDif();
    if (difatSectors_.empty())
        difatSectors_.push_back(geometry_.difStart);

    // The position asked for bounds the walk, so a loop in the DIFAT chain does no harm.
    for (std::size_t position = std::min<std::size_t>(wanted, difatSectors_.size() - 1);; ++position)
    {
        const std::uint32_t current = difatSectors_[position];
        vyr::ByteRange difat;
        VYR_RETURN_IF_FAILED(tracer_, GetSector(current, difat),
                             "Failed to get DIFAT. FatIndex=" << fatIndex << ", curr=" << current);
        if (position == wanted)
        {
            fatSector = GetTableEntry(difat, entry % geometry_.FatPerDif());
            return vyr::sOK;
        }
        difatSectors_.push_back(GetTableEntry(difat, geometry_.FatPerDif()));
    }
}

} // namespace filesystem_services::detail
