// Reads the records of a zip archive straight from its stream, for what minizip does not tell.
#pragma once

#include "format_processors/zip/zip_format.h"
#include "stream_reading.h"

#include <array>
#include <optional>

namespace filesystem_services::authenticode::zip {

/// Nothing when the stream ends first.
template <std::uint32_t Size>
std::optional<std::array<std::uint8_t, Size>> ReadRecord(IStreamReader& reader, std::uint64_t position)
{
    std::array<std::uint8_t, Size> record;
    if (vyr::FAILED(ReadExact(reader, position, record)))
        return std::nullopt;
    return record;
}

struct CentralHeader
{
    bool HasZip64Markers() const noexcept;
    std::uint64_t ExtraPosition() const noexcept { return position + central_header::kSize + nameLength; }
    std::uint64_t End() const noexcept { return ExtraPosition() + extraLength + commentLength; }

    std::uint64_t position = 0;
    /// The version that made the entry, the system that made it in its high byte.
    std::uint16_t madeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
};

struct LocalRecord
{
    bool HasDescriptor() const noexcept;

    std::array<std::uint8_t, local_header::kSize> header{};
    std::uint64_t extraPosition = 0;
    std::uint64_t dataStart = 0;
};

/// The local header at the offset that `header` states, and where its extra fields and data start as it gives them.
/// Nothing when there is no local header.
std::optional<LocalRecord> ReadLocalRecord(IStreamReader& reader, const CentralHeader& header,
                                           std::uint64_t archiveStart);

/// Leaves the markers as they stand.
std::optional<CentralHeader> ReadCentralHeader(IStreamReader& reader, std::uint64_t position);

/// The central headers from `begin` to `end`, markers resolved; nothing when another record lies there.
std::optional<vyr::vector_t<CentralHeader>> ReadCentralHeaders(IStreamReader& reader, std::uint64_t begin,
                                                               std::uint64_t end);

/// Replaces the markers with the values of the header's Zip64 extra field (APPNOTE.TXT §4.5.3), as far as it has them.
void ResolveZip64Markers(IStreamReader& reader, CentralHeader& header);

/// Whether a local header states the checksum and the sizes of `header`, whose markers are resolved. One that announces
/// a descriptor may leave each of them zero. A marker in the local header stands for the value of its own Zip64 extra
/// field, which is read from `extraPosition`.
bool LocalHeaderStatesSizes(IStreamReader& reader, vyr::ByteRange localHeader, std::uint64_t extraPosition,
                            const CentralHeader& header);

/// Whether the entry's local record ends exactly at `end`: its header, the data of the compressed size that `header`
/// states (markers resolved), and the descriptor that its flag announces, which must state the checksum and sizes of
/// `header`, as must the local header where it does not leave them to the descriptor. Those who read an archive from
/// its start go from one record to the next and take what lies between for another.
bool LocalRecordEndsAt(IStreamReader& reader, const CentralHeader& header, std::uint64_t archiveStart,
                       std::uint64_t end);

/// Whether the entry is stored, its local header (`record`) announces a descriptor, and its data, of the size that
/// `header` states (markers resolved), holds a descriptor's signature followed by the checksum of the data in front of
/// it. bsdtar reading from a pipe learns where such data ends only by looking for its descriptor: it ends the data at
/// the first signature whose checksum holds, whatever sizes follow, and takes what comes after for the next record.
bool HoldsDescriptorInStoredData(IStreamReader& reader, const CentralHeader& header, const LocalRecord& record);

/// Whether the bytes from `begin` to `end` hold the signature of a record anywhere, where bsdtar reading from a pipe
/// would look for one. Also when the stream ends first.
bool HoldsSignature(IStreamReader& reader, std::uint64_t begin, std::uint64_t end, std::uint32_t signature);

/// Whether the bytes from `begin` to `end` are all zeros. Not when the stream ends first.
bool HoldsOnlyZeros(IStreamReader& reader, std::uint64_t begin, std::uint64_t end);

/// The entry's name as the header stores it; nothing when the stream ends first.
std::optional<vyr::Bytes> ReadName(IStreamReader& reader, const CentralHeader& header);

/// The `size` bytes from `position`, or as many of them as the stream holds.
vyr::Bytes ReadUpTo(IStreamReader& reader, std::uint64_t position, std::uint32_t size);

/// The data of every extra field of that id, in their order, as far as the fields are well formed.
vyr::vector_t<vyr::ByteRange> FindExtraFields(vyr::ByteRange fields, std::uint16_t id);

struct ArchiveFieldAttributes
{
    std::uint8_t system;
    std::uint32_t external;
};

/// The external attributes that libarchive's field (its data in `field`) gives, if it has them, with the system that
/// made the entry as it says or, if it does not, as `header` says.
std::optional<ArchiveFieldAttributes> ReadArchiveAttributes(vyr::ByteRange field, const CentralHeader& header);

/// Whether the file starts with the end record of an archive without entries.
bool IsEmptyArchive(IStreamReader& reader);

struct DirectoryExtent
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    /// The stream position from which the directory's offsets are counted.
    std::uint64_t archiveStart = 0;
    /// Where the end record that names the directory starts.
    std::uint64_t endRecord = 0;
};

/// Where the last end record in the stream puts the central directory. Nothing when it contradicts its Zip64 record,
/// or when it does not end the stream and there is another one that a reader might prefer.
std::optional<DirectoryExtent> LocateCentralDirectory(IStreamReader& reader);

} // namespace filesystem_services::authenticode::zip
