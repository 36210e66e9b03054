#include "compound_file_binary_reader/compound_file_sectors.h"

#include "stream_reading.h"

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
constexpr std::size_t kDifStartField = 0x44;
constexpr std::size_t kDifatField = 0x4C;
constexpr std::uint32_t kHeaderDifatEntries = 109;
/// FATSECT and DIFSECT: what the FAT says of the sectors of the FAT and the DIFAT.
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;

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

} // namespace

bool AreEntriesFree(vyr::ByteRange table, std::uint64_t first)
{
    for (std::uint64_t index = first; index < table.size() / sizeof(std::uint32_t); ++index)
    {
        // Some writers leave zeros, which hold no content either.
        const std::uint32_t entry = GetTableEntry(table, index);
        if (entry != kFreeSector && entry != 0)
            return false;
    }
    return true;
}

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
                 .fatSectorCount = field(kFatSectorsCountField),
                 .miniSectorCutoff = field(kMiniSectorCutoffField)};
    if (geometry_.sectorSize > geometry_.fileSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize);
    readEnd_ = geometry_.sectorSize;
    windowStart_ = geometry_.fileSize - std::min(geometry_.fileSize, kZipEndWindow);
    windowUsed_.resize(geometry_.fileSize - windowStart_);
    MarkUsed(0, kHeaderSize, Use::Table);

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
    VYR_PASS_IF_FAILED(LoadSectors(first, position, size, buffer));
    const std::uint64_t count = (std::uint64_t{position} + size + geometry_.sectorSize - 1) / geometry_.sectorSize;
    readEnd_ = std::max(readEnd_, geometry_.OffsetOf(first) + count * geometry_.sectorSize);
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::LoadSectors(std::uint32_t first, std::uint32_t position, std::uint32_t size,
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
    VYR_RETURN_IF_FAILED(tracer_, LoadSectors(sector, 0, geometry_.sectorSize, buffer));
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

vyr::result_t CompoundFileSectors::IsHeaderBlank(bool& blank) const
{
    // Neither the entries nor their count are signed. An entry that the count covers is read as a FAT sector, which
    // lies in the file; the others are free in a sound file.
    const std::uint32_t count = std::min(geometry_.fatSectorCount, kHeaderDifatEntries);
    const vyr::ByteRange difat = vyr::ByteRange(header_).subspan(kDifatField);
    blank = false;
    for (std::uint32_t index = 0; index < kHeaderDifatEntries; ++index)
    {
        const std::uint32_t entry = GetTableEntry(difat, index);
        if (entry != kFreeSector && (index >= count || entry >= geometry_.SectorCount()))
            return vyr::sOK;
    }
    // Larger sectors may be huge, and only what lies there can hide a zip.
    const std::uint64_t first =
        std::max<std::uint64_t>(kHeaderSize, geometry_.fileSize - std::min(geometry_.fileSize, kZipEndWindow));
    const std::uint64_t end = std::max<std::uint64_t>(first, geometry_.sectorSize);
    const vyr::result_t zeros = CheckZeros(*reader_, first, end - first);
    VYR_RETURN_IF_FAILED(tracer_, zeros, "cannot read the header's sector");
    blank = zeros == vyr::sOK;
    return vyr::sOK;
}

void CompoundFileSectors::MarkUsed(std::uint64_t offset, std::uint64_t size, Use use) const noexcept
{
    const std::uint64_t first = std::clamp(offset, windowStart_, geometry_.fileSize);
    const std::uint64_t end = std::clamp(offset + std::min(size, geometry_.fileSize), first, geometry_.fileSize);
    const auto mark = static_cast<std::uint8_t>(use);
    for (auto byte = windowUsed_.begin() + (first - windowStart_); byte != windowUsed_.begin() + (end - windowStart_);
         ++byte)
        *byte = std::max(*byte, mark);
}

vyr::result_t CompoundFileSectors::IsZipEndWindowBlank(bool& blank) const
{
    vyr::WindowBytes window(windowUsed_.size());
    VYR_RETURN_IF_FAILED(tracer_, ReadExact(*reader_, windowStart_, window), "cannot read the end of the file");
    // Some fields of the tables' entries are neither read nor signed, yet hold values other than zeros; none begins a
    // zip's end record, which a FAT entry could hold only for a file of some 50 GB.
    constexpr std::array<std::uint8_t, 4> kZipEnd = {0x50, 0x4B, 0x05, 0x06};
    const auto signedData = static_cast<std::uint8_t>(Use::SignedData);
    blank = true;
    for (std::size_t index = 0; index < window.size() && blank; ++index)
        blank = (windowUsed_[index] != 0 || window[index] == 0) &&
                (windowUsed_[index] == signedData || window.size() - index < kZipEnd.size() ||
                 !std::equal(kZipEnd.begin(), kZipEnd.end(), window.begin() + static_cast<std::ptrdiff_t>(index)));
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::FindEndOfFat(std::uint64_t& end)
{
    // The header's count is not signed, but each sector of the FAT lies in the file, so no more can be listed. Entries
    // for sectors that the file does not have are free in a sound FAT; other bytes there are content of their own.
    const std::uint64_t sectorCount = geometry_.SectorCount();
    const std::uint32_t perFat = geometry_.SectPerFat();
    const std::uint32_t fatSectorCount = std::min(geometry_.fatSectorCount, geometry_.SectorCount());
    for (std::uint32_t fatIndex = 0; fatIndex < fatSectorCount; ++fatIndex)
    {
        std::uint32_t fatSector = 0;
        VYR_PASS_IF_FAILED(FindFatSectorByIndex(fatIndex, fatSector));
        const std::uint64_t covered = std::uint64_t{fatIndex} * perFat;
        VYR_PASS_IF_FAILED(RaiseEndIf(
            fatSector, fatIndex,
            [&](std::uint64_t, vyr::ByteRange fat) {
                return AreEntriesFree(fat, sectorCount - std::min(sectorCount, covered));
            },
            end));
    }

    // Likewise a DIFAT sector lists no FAT sector that the file does not need.
    const std::uint64_t neededFatSectors = (sectorCount + perFat - 1) / perFat;
    const std::uint32_t perDif = geometry_.FatPerDif();
    for (std::size_t position = 0; position < difatSectors_.size(); ++position)
    {
        const std::uint64_t covered = kHeaderDifatEntries + std::uint64_t{position} * perDif;
        VYR_PASS_IF_FAILED(RaiseEndIf(
            difatSectors_[position], position,
            [&](std::uint64_t, vyr::ByteRange difat) {
                return AreEntriesFree(difat.first(std::size_t{perDif} * sizeof(std::uint32_t)),
                                      neededFatSectors - std::min(neededFatSectors, covered));
            },
            end));
    }
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::FindStrayFatEntries(vyr::vector_t<std::uint32_t>& fatSectors)
{
    // No chain reads the entries of the tables' own sectors, nor those of free sectors, so they could hold content of
    // their own. A sector's number, a marker and zero are no zip's end record. One such entry is enough to tell.
    const std::uint32_t sectorCount = geometry_.SectorCount();
    const std::size_t listed = fatSectors.size();
    const auto found = [&] { return fatSectors.size() != listed; };
    const auto isStray = [&](std::uint32_t sector, std::uint32_t entry, std::uint32_t role) -> vyr::result_t {
        if (entry == role || entry == kFreeSector || entry == 0)
            return vyr::sOK;
        std::uint32_t fatSector = 0;
        VYR_PASS_IF_FAILED(FindFatSector(sector, fatSector));
        VYR_TRACE_ERROR(tracer_, "FAT entry " << entry << " for the table's sector " << sector);
        fatSectors.push_back(fatSector);
        return vyr::sOK;
    };
    const std::uint32_t fatSectorCount = std::min(geometry_.fatSectorCount, sectorCount);
    for (std::uint32_t fatIndex = 0; fatIndex < fatSectorCount && !found(); ++fatIndex)
    {
        std::uint32_t fatSector = 0;
        VYR_PASS_IF_FAILED(FindFatSectorByIndex(fatIndex, fatSector));
        std::uint32_t entry = 0;
        if (fatSector < sectorCount && vyr::SUCCEEDED(GetNextSect(fatSector, entry)))
            VYR_PASS_IF_FAILED(isStray(fatSector, entry, kFatSector));
    }
    for (const std::uint32_t difatSector : difatSectors_)
    {
        std::uint32_t entry = 0;
        if (found())
            break;
        if (difatSector < sectorCount && vyr::SUCCEEDED(GetNextSect(difatSector, entry)))
            VYR_PASS_IF_FAILED(isStray(difatSector, entry, kDifatSector));
    }

    const std::uint32_t perFat = geometry_.SectPerFat();
    const auto neededFatSectors = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(fatSectorCount, (std::uint64_t{sectorCount} + perFat - 1) / perFat));
    for (std::uint32_t fatIndex = 0; fatIndex < neededFatSectors && !found(); ++fatIndex)
    {
        std::uint32_t fatSector = 0;
        VYR_PASS_IF_FAILED(FindFatSectorByIndex(fatIndex, fatSector));
        vyr::ByteRange fat;
        if (fatSector >= sectorCount || vyr::FAILED(GetSector(fatSector, fat)))
            continue;
        const std::uint32_t entries = std::min(perFat, sectorCount - fatIndex * perFat);
        for (std::uint32_t index = 0; index < entries; ++index)
        {
            const std::uint32_t entry = GetTableEntry(fat, index);
            if (entry >= sectorCount && IsRegularSector(entry))
            {
                VYR_TRACE_ERROR(tracer_, "FAT entry " << entry << " for sector " << fatIndex * perFat + index);
                fatSectors.push_back(fatSector);
                break;
            }
        }
    }
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::FindEndOfChain(std::uint32_t start, const SectorCheck& check, std::uint64_t& end)
{
    // A longer chain returns to a sector it has passed.
    const std::uint32_t count = geometry_.SectorCount();
    std::uint32_t sector = start;
    for (std::uint64_t i = 0; i < count && IsRegularSector(sector) && geometry_.OffsetOf(sector) < geometry_.fileSize;
         ++i)
    {
        VYR_PASS_IF_FAILED(RaiseEndIf(sector, i, check, end));
        VYR_PASS_IF_FAILED(GetNextSect(sector, sector));
    }
    return vyr::sOK;
}

vyr::result_t CompoundFileSectors::RaiseEndIf(std::uint32_t sector, std::uint64_t position, const SectorCheck& check,
                                              std::uint64_t& end)
{
    if (!IsRegularSector(sector) || geometry_.OffsetOf(sector) + geometry_.sectorSize > geometry_.fileSize)
        return vyr::sOK;
    vyr::ByteRange bytes;
    VYR_PASS_IF_FAILED(GetSector(sector, bytes));
    if (!check(position, bytes))
        return vyr::sOK;
    end = std::max(end, geometry_.OffsetOf(sector) + geometry_.sectorSize);
    MarkUsed(geometry_.OffsetOf(sector), geometry_.sectorSize, Use::Table);
    return vyr::sOK;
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
