#include "format_processors/zip/zip_room.h"

#include <vyr/checked_math.h>

#include <algorithm>

namespace filesystem_services::authenticode::zip {
namespace {

/// A signature is read whole into memory to find its room; signature entries take a few kB, the checks that verify
/// them refuse more than a megabyte, and a larger one lies open whole.
constexpr std::uint64_t kLargestStoredSignature = 1 << 20;
constexpr std::uint64_t kRecordSignatureSize = sizeof local_header::kSignature;

void AddSignatureData(IStreamReader& reader, const CentralHeader& header, const LocalRecord& record,
                      const SignedParts& verdict, std::uint32_t markerSize, UncoveredRoom& room)
{
    vyr::Bytes stored;
    if (header.method == kMethodStored && header.compressedSize >= markerSize &&
        header.compressedSize <= kLargestStoredSignature)
    {
        stored.resize(header.compressedSize);
        if (vyr::FAILED(ReadExact(reader, record.dataStart, stored)))
            stored.clear();
    }
    if (stored.empty())
    {
        room.AddRange(record.dataStart, header.compressedSize);
        return;
    }
    room.AddRange(record.dataStart, markerSize);
    room.AddSignatureRoom(record.dataStart + markerSize, stored.size() - markerSize, verdict);
}

} // namespace

void AddCentralHeaderRoom(const CentralHeader& header, UncoveredRoom& room)
{
    // A header's own signature stays out, or the guard would take a local one for a hidden record.
    room.AddRange(header.position + kRecordSignatureSize, header.End() - header.position - kRecordSignatureSize);
}

std::optional<StreamSpan> AddLocalRecordRoom(IStreamReader& reader, const CentralHeader& header,
                                             std::uint64_t archiveStart, LocalHeaderRoom local, EntryData data,
                                             const SignedParts& verdict, UncoveredRoom& room, std::uint32_t markerSize)
{
    const std::optional<LocalRecord> record = ReadLocalRecord(reader, header, archiveStart);
    if (!record)
        return std::nullopt;
    const std::uint64_t localStart = archiveStart + header.localHeaderOffset;
    const std::uint64_t roomStart =
        local == LocalHeaderRoom::Whole ? localStart + kRecordSignatureSize : record->extraPosition;
    room.AddRange(roomStart, record->dataStart - roomStart);
    if (data == EntryData::Unsigned)
        room.AddRange(record->dataStart, header.compressedSize);
    else if (data == EntryData::Signature)
        AddSignatureData(reader, header, *record, verdict, markerSize, room);
    return StreamSpan{localStart, vyr::CheckedAdd(record->dataStart, header.compressedSize).value_or(UINT64_MAX)};
}

void AddGapsBetween(vyr::vector_t<StreamSpan> records, std::uint64_t end, UncoveredRoom& room)
{
    std::sort(records.begin(), records.end(), [](StreamSpan a, StreamSpan b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const std::uint64_t next = i + 1 == records.size() ? end : records[i + 1].begin;
        room.AddRange(records[i].end, next - std::min(next, records[i].end));
    }
}

} // namespace filesystem_services::authenticode::zip
