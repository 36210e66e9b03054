#include "format_processors/zip/zip_room.h"

#include "format_processors/zip/direct_entry.h"

#include <vyr/checked_math.h>

#include <minizip/unzip.h>

#include <algorithm>

namespace filesystem_services::authenticode::zip {
namespace {

/// A signature is read whole into memory to find its room; signature entries take a few kB, the checks that verify
/// them refuse more than a megabyte, and a larger one lies open whole.
constexpr std::uint64_t kLargestStoredSignature = 1 << 20;
constexpr std::uint64_t kRecordSignatureSize = sizeof local_header::kSignature;

/// An entry's deflated data, as unzip and the others write it out: inflated to its stated size, which must be where the
/// deflate stream ends, and of the checksum that its header states, or it is not what they wrote.
class InflatedEntry final : public IEncodedPart
{
public:
    InflatedEntry(const CentralHeader& header, vyr::Bytes name, std::uint64_t archiveStart, std::uint64_t dataStart)
        : header_(header), name_(std::move(name)), archiveStart_(archiveStart), dataStart_(dataStart)
    {}

    std::uint64_t Origin() const override { return dataStart_; }

    vyr::result_t Decode(IStreamReader& file, std::uint64_t limit, vyr::Bytes& content) const override
    {
        if (header_.uncompressedSize > limit)
            return vyr::sFalse;
        content.resize(header_.uncompressedSize);
        authenticode::DirectEntry entry(file, header_, name_, archiveStart_);
        if (entry.Open() != UNZ_OK)
            return vyr::sFalse;
        for (vyr::MutableByteRange left = content; !left.empty();)
        {
            const int count = entry.Read(left);
            if (count <= 0)
                return vyr::sFalse;
            left = left.subspan(static_cast<std::size_t>(count));
        }
        return entry.Close() == UNZ_OK ? vyr::sOK : vyr::sFalse;
    }

private:
    const CentralHeader header_;
    const vyr::Bytes name_;
    const std::uint64_t archiveStart_;
    const std::uint64_t dataStart_;
};

/// An entry's content that a check has inflated already, as InflatedEntry would.
class HeldContent final : public IEncodedPart
{
public:
    HeldContent(std::shared_ptr<const vyr::Bytes> content, std::uint64_t dataStart)
        : content_(std::move(content)), dataStart_(dataStart)
    {}

    std::uint64_t Origin() const override { return dataStart_; }

    vyr::result_t Decode(IStreamReader&, std::uint64_t limit, vyr::Bytes& content) const override
    {
        if (content_->size() > limit)
            return vyr::sFalse;
        content = *content_;
        return vyr::sOK;
    }

    std::optional<vyr::ByteRange> Held() const override { return vyr::ByteRange(*content_); }

private:
    const std::shared_ptr<const vyr::Bytes> content_;
    const std::uint64_t dataStart_;
};

/// Readers write the entry's content out as a file, which plain 7z then searches whole: its stored bytes as they stand,
/// or what they inflate to.
void AddWrittenContent(IStreamReader& reader, const CentralHeader& header, std::uint64_t archiveStart,
                       std::uint64_t dataStart, std::shared_ptr<const vyr::Bytes> inflated, UncoveredRoom& room)
{
    if (header.method == kMethodStored)
    {
        room.AddFilePart(dataStart, header.compressedSize);
        return;
    }
    if (inflated && inflated->size() == header.uncompressedSize)
    {
        room.AddEncodedPart(std::make_shared<HeldContent>(std::move(inflated), dataStart));
        return;
    }
    std::optional<vyr::Bytes> name = ReadName(reader, header);
    room.AddEncodedPart(std::make_shared<InflatedEntry>(header, name.value_or(vyr::Bytes{}), archiveStart, dataStart));
}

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
                                             const SignedParts& verdict, UncoveredRoom& room, std::uint32_t markerSize,
                                             std::shared_ptr<const vyr::Bytes> inflated)
{
    const std::optional<LocalRecord> record = ReadLocalRecord(reader, header, archiveStart);
    if (!record)
        return std::nullopt;
    const std::uint64_t localStart = archiveStart + header.localHeaderOffset;
    const std::uint64_t roomStart =
        local == LocalHeaderRoom::Whole ? localStart + kRecordSignatureSize : record->extraPosition;
    room.AddRange(roomStart, record->dataStart - roomStart);
    if (data == EntryData::Unsigned)
    {
        room.AddRange(record->dataStart, header.compressedSize);
        AddWrittenContent(reader, header, archiveStart, record->dataStart, std::move(inflated), room);
    }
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
