/*
 * Reads the records of a zip archive straight from the stream and checks them against each other,
 * without minizip. The end record, or the Zip64 one it leads to, gives the extent of the central
 * directory; its headers are read in turn, and each leads to a local record, its data and perhaps
 * a descriptor. Positions are absolute in the stream, while a header's local offset counts from
 * the start of the archive, which may lie further in. The functions keep no state. Those that look
 * for something unwanted answer as if they had found it when a read fails.
 */
#include "format_processors/zip/zip_records.h"

#include "stream_readers.h"
#include "uncovered_room/room_windows.h"

#include <vyr/checked_math.h>
#include <vyr/query_interface.h>
#include <vyr/vector.h>

#include <libdeflate.h>

#include <algorithm>
#include <limits>

namespace filesystem_services::authenticode::zip {
namespace {

using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using vyr::LoadLe;

/// Null when the fields have none of that id.
vyr::ByteRange FindExtraField(vyr::ByteRange fields, uint16_t wanted)
{
    // Where the id occurs more than once, the first field counts. A field without data looks the
    // same to the caller as none.
    const vyr::vector_t<vyr::ByteRange> found = FindExtraFields(fields, wanted);
    return found.empty() ? vyr::ByteRange{} : found.front();
}

/// Takes a value from `values` for each size that is a marker, in the order of a Zip64 field. Nothing when it has too
/// few.
std::optional<std::pair<uint64_t, uint64_t>> ResolveSizes(uint64_t uncompressed, uint64_t compressed,
                                                          vyr::ByteRange values)
{
    // The uncompressed size comes first in the field. With a marker there and a compressed size of
    // 50, one 8-byte value is enough: it becomes the uncompressed size, and 50 stays.
    for (uint64_t* const value : {&uncompressed, &compressed})
    {
        if (*value != kZip64Marker)
            continue;
        if (values.size() < sizeof(uint64_t))
            return std::nullopt;
        *value = vyr::TakeLe<uint64_t>(values);
    }
    return std::pair{uncompressed, compressed};
}

/// The descriptor fills the `size` bytes from `position`, so its form follows from the size.
bool IsDescriptorOf(IStreamReader& reader, const CentralHeader& header, uint64_t position, uint64_t size)
{
    using namespace data_descriptor;
    // The possible sizes are 12 and 20 without a signature, 16 and 24 with one. No two are alike,
    // so the size alone settles the form.
    const bool hasSignature = size == kSignatureSize + kNarrowSize || size == kSignatureSize + kWideSize;
    const uint64_t fieldsSize = hasSignature ? size - kSignatureSize : size;
    if (fieldsSize != kNarrowSize && fieldsSize != kWideSize)
        return false;
    // At most 24 bytes by now, however large the gap was that the caller passed.
    vyr::Bytes bytes(size);
    if (vyr::FAILED(ReadExact(reader, position, bytes)))
        return false;
    vyr::ByteRange fields = bytes;
    if (hasSignature && vyr::TakeLe<uint32_t>(fields) != kSignature)
        return false;
    if (vyr::TakeLe<uint32_t>(fields) != header.crc)
        return false;
    const auto takeSize = [&fields, fieldsSize] {
        return fieldsSize == kNarrowSize ? vyr::TakeLe<uint32_t>(fields) : vyr::TakeLe<uint64_t>(fields);
    };
    // A descriptor has the compressed size first, the other way round from a Zip64 field, so this
    // must be taken before the call in the next line.
    const uint64_t compressed = takeSize();
    return compressed == header.compressedSize && takeSize() == header.uncompressedSize;
}

std::optional<DirectoryExtent> DirectoryBefore(uint64_t end, uint64_t size, uint64_t offset)
{
    // The size is tested first, so that `end - size` cannot wrap in the second test.
    if (size > end || offset > end - size)
        return std::nullopt;
    // What is left over lies in front of the archive. With an end of 1000, a size of 200 and an
    // offset of 700, the directory begins at 800 and the archive at 100.
    return DirectoryExtent{end - size, end, end - size - offset};
}

std::optional<DirectoryExtent> LocateByEndRecord(IStreamReader& reader, uint64_t position, vyr::ByteRange record)
{
    // A Zip64 locator lies directly in front of the end record. The comparison keeps the
    // subtraction from wrapping near the start of the stream.
    const auto locator = position < zip64_locator::kSize
                             ? std::nullopt
                             : ReadRecord<zip64_locator::kSize>(reader, position - zip64_locator::kSize);
    if (!locator || LoadLe<uint32_t>(*locator) != zip64_locator::kSignature)
        return DirectoryBefore(position, LoadLe<uint32_t>(record, end_record::kDirectorySize),
                               LoadLe<uint32_t>(record, end_record::kDirectoryOffset));

    const auto zip64Position = LoadLe<uint64_t>(*locator, zip64_locator::kEndRecordOffset);
    const auto zip64 = ReadRecord<zip64_end_record::kSize>(reader, zip64Position);
    // Once there is a locator, there is no falling back to the 32-bit fields: a missing or
    // different record means that no directory is located.
    if (!zip64 || LoadLe<uint32_t>(*zip64) != zip64_end_record::kSignature)
        return std::nullopt;

    // A narrow field must either hold its largest value, 0xFFFF or 0xFFFFFFFF by its type, or
    // repeat the wide one. Otherwise readers that go by different records would find different
    // directories.
    const auto agrees = [&](auto narrow, std::size_t wideField) {
        return narrow == std::numeric_limits<decltype(narrow)>::max() || narrow == LoadLe<uint64_t>(*zip64, wideField);
    };
    if (!agrees(LoadLe<uint16_t>(record, end_record::kTotalEntries), zip64_end_record::kTotalEntries) ||
        !agrees(LoadLe<uint32_t>(record, end_record::kDirectorySize), zip64_end_record::kDirectorySize) ||
        !agrees(LoadLe<uint32_t>(record, end_record::kDirectoryOffset), zip64_end_record::kDirectoryOffset))
        return std::nullopt;
    // The directory ends where the Zip64 record begins, not at the locator or the end record
    // behind it.
    return DirectoryBefore(zip64Position, LoadLe<uint64_t>(*zip64, zip64_end_record::kDirectorySize),
                           LoadLe<uint64_t>(*zip64, zip64_end_record::kDirectoryOffset));
}

std::optional<std::size_t> FindLastEndRecord(vyr::ByteRange bytes)
{
    // Goes backwards, so the first match is the last record. `end` is where the record would end
    // without a comment, which keeps all of its 22 bytes within the range.
    for (std::size_t end = bytes.size(); end >= end_record::kSize; --end)
    {
        if (LoadLe<uint32_t>(bytes, end - end_record::kSize) == end_record::kSignature)
            return end - end_record::kSize;
    }
    return std::nullopt;
}

} // namespace

vyr::Bytes ReadUpTo(IStreamReader& reader, uint64_t position, uint32_t size)
{
    if (size == 0)
        return {};
    vyr::Bytes bytes(size);
    // Cut to what the reader gave, so a result shorter than asked for means that the stream ended.
    bytes.resize(reader.Read(position, bytes.data(), size));
    return bytes;
}

// The ranges found point into `fields`, so its bytes must outlive them. Duplicates are all
// returned, in their order.
vyr::vector_t<vyr::ByteRange> FindExtraFields(vyr::ByteRange fields, uint16_t id)
{
    vyr::vector_t<vyr::ByteRange> found;
    while (fields.size() >= extra_field::kHeaderSize)
    {
        const auto fieldId = vyr::TakeLe<uint16_t>(fields);
        const auto size = vyr::TakeLe<uint16_t>(fields);
        // A field that claims more than is left ends the walk, but those found before it still
        // count. Fewer than 4 bytes at the end are ignored.
        if (size > fields.size())
            break;
        const vyr::ByteRange field = fields.take(size);
        if (fieldId == id)
            found.push_back(field);
    }
    return found;
}

std::optional<ArchiveFieldAttributes> ReadArchiveAttributes(vyr::ByteRange field, const CentralHeader& header)
{
    if (field.empty())
        return std::nullopt;
    const std::uint8_t flags = vyr::TakeLe<std::uint8_t>(field);
    if ((flags & extra_field::kArchiveExternalAttributes) == 0)
        return std::nullopt;
    // The header's value stands in when the field does not bring its own.
    uint16_t madeBy = header.madeBy;
    if ((flags & extra_field::kArchiveVersionMadeBy) != 0)
    {
        if (field.size() < sizeof madeBy)
            return std::nullopt;
        madeBy = vyr::TakeLe<uint16_t>(field);
    }
    // The internal attributes are stepped over, not used. With all three flags the field needs 1 +
    // 2 + 2 + 4 = 9 bytes; with the external flag alone, 5.
    const std::size_t skipped = (flags & extra_field::kArchiveInternalAttributes) ? sizeof(uint16_t) : 0;
    if (field.size() < skipped + sizeof(uint32_t))
        return std::nullopt;
    return ArchiveFieldAttributes{MadeOn(madeBy), LoadLe<uint32_t>(field, skipped)};
}

bool LocalRecord::HasDescriptor() const noexcept
{
    // Goes by the flags of the local header, which need not agree with those of the central one.
    return (LoadLe<uint16_t>(header, local_header::kFlags) & kFlagDataDescriptor) != 0;
}

std::optional<LocalRecord> ReadLocalRecord(IStreamReader& reader, const CentralHeader& header, uint64_t archiveStart)
{
    const std::optional<uint64_t> start = vyr::CheckedAdd(archiveStart, header.localHeaderOffset);
    const auto record = start ? ReadRecord<local_header::kSize>(reader, *start) : std::nullopt;
    if (!record || LoadLe<uint32_t>(*record) != local_header::kSignature)
        return std::nullopt;
    // The lengths come from the local header, since its name and extra field may differ from the
    // central ones. A record at 100 with a 9-byte name and 4 extra bytes has its extra field at
    // 139 and its data at 143. Whether the data lies within the stream is not checked here.
    const std::optional<uint64_t> extraPosition =
        vyr::CheckedAdd(*start, uint64_t{local_header::kSize} + LoadLe<uint16_t>(*record, local_header::kNameLength));
    const std::optional<uint64_t> dataStart =
        extraPosition ? vyr::CheckedAdd(*extraPosition, LoadLe<uint16_t>(*record, local_header::kExtraLength))
                      : std::nullopt;
    if (!dataStart)
        return std::nullopt;
    return LocalRecord{*record, *extraPosition, *dataStart};
}

bool CentralHeader::HasZip64Markers() const noexcept
{
    return compressedSize == kZip64Marker || uncompressedSize == kZip64Marker || localHeaderOffset == kZip64Marker;
}

// Does not look at the signature, and leaves Zip64 markers as they stand; ReadCentralHeaders sees
// to both.
std::optional<CentralHeader> ReadCentralHeader(IStreamReader& reader, uint64_t position)
{
    const auto record = ReadRecord<central_header::kSize>(reader, position);
    if (!record)
        return std::nullopt;
    return CentralHeader{
        .position = position,
        .madeBy = LoadLe<uint16_t>(*record, central_header::kVersionMadeBy),
        .flags = LoadLe<uint16_t>(*record, central_header::kFlags),
        .method = LoadLe<uint16_t>(*record, central_header::kMethod),
        .crc = LoadLe<uint32_t>(*record, central_header::kCrc),
        .compressedSize = LoadLe<uint32_t>(*record, central_header::kCompressedSize),
        .uncompressedSize = LoadLe<uint32_t>(*record, central_header::kUncompressedSize),
        .nameLength = LoadLe<uint16_t>(*record, central_header::kNameLength),
        .extraLength = LoadLe<uint16_t>(*record, central_header::kExtraLength),
        .commentLength = LoadLe<uint16_t>(*record, central_header::kCommentLength),
        .externalAttributes = LoadLe<uint32_t>(*record, central_header::kExternalAttributes),
        .localHeaderOffset = LoadLe<uint32_t>(*record, central_header::kLocalHeaderOffset),
    };
}

std::optional<vyr::vector_t<CentralHeader>> ReadCentralHeaders(IStreamReader& reader, uint64_t begin, uint64_t end)
{
    // All or nothing: one bad header discards those before it. An empty range gives an empty list,
    // which is not the same as no result.
    vyr::vector_t<CentralHeader> headers;
    for (uint64_t position = begin; position < end;)
    {
        const auto signature = ReadRecord<sizeof(uint32_t)>(reader, position);
        std::optional<CentralHeader> header = ReadCentralHeader(reader, position);
        if (!signature || LoadLe<uint32_t>(*signature) != central_header::kSignature || !header)
            return std::nullopt;
        ResolveZip64Markers(reader, *header);
        position = header->End();
        headers.push_back(*header);
    }
    return headers;
}

void ResolveZip64Markers(IStreamReader& reader, CentralHeader& header)
{
    // An ordinary header costs no further read.
    if (!header.HasZip64Markers())
        return;
    const vyr::Bytes fields = ReadUpTo(reader, header.ExtraPosition(), header.extraLength);
    vyr::ByteRange values = FindExtraField(fields, extra_field::kZip64Id);
    // The field holds values just for the sizes that are markers, so the order matters. If the
    // compressed size and the offset are markers, the first 8 bytes go to the one and the next 8
    // to the other. A marker without a value stays, and HasZip64Markers still reports it.
    for (uint64_t* const value : {&header.uncompressedSize, &header.compressedSize, &header.localHeaderOffset})
    {
        if (*value == kZip64Marker && values.size() >= sizeof(uint64_t))
            *value = vyr::TakeLe<uint64_t>(values);
    }
}

bool LocalHeaderStatesSizes(IStreamReader& reader, vyr::ByteRange localHeader, uint64_t extraPosition,
                            const CentralHeader& header)
{
    const uint32_t uncompressed = LoadLe<uint32_t>(localHeader, local_header::kUncompressedSize);
    const uint32_t compressed = LoadLe<uint32_t>(localHeader, local_header::kCompressedSize);
    // Only a marker sends a reader to the Zip64 field.
    const vyr::Bytes fields =
        uncompressed == kZip64Marker || compressed == kZip64Marker
            ? ReadUpTo(reader, extraPosition, LoadLe<uint16_t>(localHeader, local_header::kExtraLength))
            : vyr::Bytes{};
    // Without markers this needs no values and gives back the two sizes as they are.
    const auto sizes = ResolveSizes(uncompressed, compressed, FindExtraField(fields, extra_field::kZip64Id));
    const uint32_t crc = LoadLe<uint32_t>(localHeader, local_header::kCrc);
    // With no descriptor to follow, the local header has to state all three values. A Zip64 field
    // that is too short leaves `sizes` empty, which equals no pair.
    if ((LoadLe<uint16_t>(localHeader, local_header::kFlags) & kFlagDataDescriptor) == 0)
        return crc == header.crc && sizes == std::pair{header.uncompressedSize, header.compressedSize};
    // With a descriptor, a zero means that the value was left to it; any other number has to be
    // the central header's.
    const auto leftOrStated = [](uint64_t local, uint64_t central) { return local == 0 || local == central; };
    return sizes && leftOrStated(crc, header.crc) && leftOrStated(sizes->first, header.uncompressedSize) &&
           leftOrStated(sizes->second, header.compressedSize);
}

bool LocalRecordEndsAt(IStreamReader& reader, const CentralHeader& header, uint64_t archiveStart, uint64_t end)
{
    const std::optional<LocalRecord> record = ReadLocalRecord(reader, header, archiveStart);
    const std::optional<uint64_t> dataEnd =
        record ? vyr::CheckedAdd(record->dataStart, header.compressedSize) : std::nullopt;
    // Also keeps `end - *dataEnd` below from wrapping.
    if (!dataEnd || *dataEnd > end)
        return false;
    // Without a descriptor not a single byte may lie between the data and `end`.
    if (!record->HasDescriptor())
        return *dataEnd == end;
    // The local header may leave the checksum and the sizes to the descriptor, but where it states them, those who
    // read from the start go by them.
    return LocalHeaderStatesSizes(reader, record->header, record->extraPosition, header) &&
           IsDescriptorOf(reader, header, *dataEnd, end - *dataEnd);
}

// Someone reading from the start may not know the length of stored data and has to look for its
// descriptor. This finds a place where such a reader could stop too early: a descriptor signature
// followed by the checksum of the data in front of it. What cannot be read counts as holding one.
bool HoldsDescriptorInStoredData(IStreamReader& reader, const CentralHeader& header, const LocalRecord& record)
{
    if (header.method != kMethodStored || !record.HasDescriptor())
        return false;
    const uint64_t dataStart = record.dataStart;
    const std::optional<uint64_t> end = vyr::CheckedAdd(dataStart, header.compressedSize);
    if (!end)
        return true;
    vyr::Bytes signature(sizeof(uint32_t));
    vyr::StoreLe<uint32_t>(signature, 0, data_descriptor::kSignature);
    // The bytes of a signature that starts in one window and ends in the next are carried over to it, together with
    // the checksum of the data in front of them.
    constexpr std::size_t kCarried = sizeof(uint32_t) - 1;
    vyr::Bytes buffer;
    uint64_t bufferStart = dataStart;
    uint32_t crcInFront = 0;
    for (uint64_t position = dataStart; position < *end;)
    {
        const std::size_t carried = buffer.size();
        // New bytes go behind those carried over, so the buffer may be up to 3 bytes longer than a
        // window.
        buffer.resize(carried + static_cast<std::size_t>(std::min<uint64_t>(kHashWindowSize, *end - position)));
        if (vyr::FAILED(ReadExact(reader, position, vyr::MutableByteRange(buffer).subspan(carried))))
            return true;
        position += buffer.size() - carried;

        // The checksum of the data from its start up to `summed` in this buffer. Each candidate
        // extends it from the one before, so no byte is summed twice.
        uint32_t crc = crcInFront;
        std::size_t summed = 0;
        // Searching goes on one byte behind a match, since a signature alone proves nothing.
        for (auto found = std::search(buffer.begin(), buffer.end(), signature.begin(), signature.end());
             found != buffer.end(); found = std::search(found + 1, buffer.end(), signature.begin(), signature.end()))
        {
            const auto at = static_cast<std::size_t>(found - buffer.begin());
            crc = libdeflate_crc32(crc, buffer.data() + summed, at - summed);
            summed = at;
            // Read from the stream, not the buffer, because the 4 bytes behind the signature may
            // lie in the next window. A signature at the very start of the data matches a stated
            // 0, the CRC-32 of no bytes.
            const auto stated = ReadRecord<sizeof(uint32_t)>(reader, bufferStart + at + sizeof(uint32_t));
            if (stated && LoadLe<uint32_t>(*stated) == crc)
                return true;
        }
        const std::size_t kept = std::min(kCarried, buffer.size());
        // Stops short of the carried bytes, which the next round sums. The length cannot go below
        // zero: a match starts at least 4 bytes before the end of the buffer, and at most 3 are
        // kept. For the same reason no signature is found twice.
        crcInFront = libdeflate_crc32(crc, buffer.data() + summed, buffer.size() - kept - summed);
        buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kept));
        // If this window ended at 5000 with 3 bytes kept, the next buffer starts at 4997.
        bufferStart = position - kept;
    }
    return false;
}

bool HoldsSignature(IStreamReader& reader, uint64_t begin, uint64_t end, uint32_t signature)
{
    // Consecutive windows share the bytes of a signature that starts in one and ends in the next. The windows are
    // searched where the reader holds them, if it holds them in memory, or else copied to the stack, for most entries
    // are smaller than one; either way candidates are found by their first byte.
    constexpr uint64_t kOverlap = sizeof signature - 1;
    constexpr std::size_t kWindowSize = 16 << 10;
    std::array<std::uint8_t, sizeof signature> bytes{};
    vyr::StoreLe<uint32_t>(bytes, 0, signature);
    const vyr::intrusive_ptr<IStreamWindow> windows = vyr::TryQueryInterface<IStreamWindow>(&reader);
    std::array<std::uint8_t, kWindowSize> copied;
    // Fewer than 4 bytes cannot hold a signature, so the loop stops there. From 0 to 20000 the
    // windows are 16384 bytes at 0 and 3619 at 16381; the next position, 19997, leaves 3 bytes and
    // ends it. A window has at least 4 bytes, so the position moves on each time.
    for (uint64_t position = begin, size = 0; position < end && end - position > kOverlap; position += size - kOverlap)
    {
        size = std::min<uint64_t>(copied.size(), end - position);
        vyr::ByteRange window;
        if (windows)
            window = windows->View(position, static_cast<std::uint32_t>(size));
        else if (vyr::SUCCEEDED(ReadExact(reader, position, vyr::MutableByteRange(copied).first(size))))
            window = vyr::ByteRange(copied).first(size);
        // A view or a read that falls short counts as a find, so false means that the whole range
        // was searched.
        if (window.size() != size ||
            file_signature_verifier::detail::FindMagic(window.begin(), window.end(), bytes) != window.end())
            return true;
    }
    return false;
}

// An empty range passes, while bytes that cannot be read do not. The windows need no overlap,
// since each byte is tested by itself.
bool HoldsOnlyZeros(IStreamReader& reader, uint64_t begin, uint64_t end)
{
    vyr::WindowBytes window;
    for (uint64_t position = begin; position < end; position += window.size())
    {
        window.resize(std::min<uint64_t>(kHashWindowSize, end - position));
        if (vyr::FAILED(ReadExact(reader, position, window)) ||
            std::ranges::any_of(window, [](std::uint8_t byte) { return byte != 0; }))
            return false;
    }
    return true;
}

std::optional<vyr::Bytes> ReadName(IStreamReader& reader, const CentralHeader& header)
{
    vyr::Bytes name(header.nameLength);
    // The name follows the fixed 46 bytes of the header. A name cut off by the end of the stream
    // gives nothing rather than a part of it.
    if (vyr::FAILED(ReadExact(reader, header.position + central_header::kSize, name)))
        return std::nullopt;
    return name;
}

bool IsEmptyArchive(IStreamReader& reader)
{
    using namespace end_record;
    // An archive without entries is just an end record, so it has to stand at the very start. The
    // length of its comment is not looked at.
    const auto record = reader.GetSize() < kSize ? std::nullopt : ReadRecord<kSize>(reader, 0);
    return record && LoadLe<uint32_t>(*record) == kSignature && LoadLe<uint16_t>(*record, kDisk) == 0 &&
           LoadLe<uint16_t>(*record, kDirectoryDisk) == 0 && LoadLe<uint16_t>(*record, kEntriesOnDisk) == 0 &&
           LoadLe<uint16_t>(*record, kTotalEntries) == 0 && LoadLe<uint32_t>(*record, kDirectorySize) == 0 &&
           LoadLe<uint32_t>(*record, kDirectoryOffset) == 0;
}

std::optional<DirectoryExtent> LocateCentralDirectory(IStreamReader& reader)
{
    // Readers search in blocks, and so somewhat further back than an end record can lie.
    constexpr uint64_t kSearchedSize = end_record::kLargestSize + 4096;
    // At most 22 + 65535 + 4096 = 69653 bytes, so the cast loses nothing. A shorter stream is read
    // whole.
    const auto tailSize = static_cast<uint32_t>(std::min(reader.GetSize(), kSearchedSize));
    const uint64_t tailPosition = reader.GetSize() - tailSize;
    const vyr::Bytes tail = ReadUpTo(reader, tailPosition, tailSize);
    const std::optional<std::size_t> start = FindLastEndRecord(tail);
    if (!start)
        return std::nullopt;

    const vyr::ByteRange record = vyr::ByteRange(tail).subspan(*start);
    // The record runs from its start to the end of the stream, so what exceeds 22 bytes has to be
    // exactly the comment.
    const bool endsStream = record.size() - end_record::kSize == LoadLe<uint16_t>(record, end_record::kCommentLength);
    // When other bytes follow the comment, or it is cut off, readers may settle on different end
    // records, so the last one is taken only if there is no earlier one. The range stops one byte
    // short of this record's fixed part: that leaves out the record itself, but not one that
    // starts a byte before it.
    if (!endsStream && FindLastEndRecord(vyr::ByteRange(tail).first(*start + end_record::kSize - 1)))
        return std::nullopt;
    std::optional<DirectoryExtent> extent = LocateByEndRecord(reader, tailPosition + *start, record);
    // Set here because LocateByEndRecord gives the extent of the directory alone; with Zip64 the
    // two do not touch.
    if (extent)
        extent->endRecord = tailPosition + *start;
    return extent;
}

} // namespace filesystem_services::authenticode::zip
