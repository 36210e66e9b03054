/*
 * Reads the content of one stored or deflated ZIP entry directly from the stream and checks it
 * against the central header. Open compares the local record and moves the position to the data,
 * Read delivers at most the declared size and carries the checksum along, and Close judges
 * checksum and end. Compressed and stored data alike pass through ReadStored, which advances the
 * position and reports the bytes to the sightings. HoldsRecordBehindStream runs an entry through
 * these steps to learn whether its data ends where the header says.
 */
#include "format_processors/zip/direct_entry.h"

#include <libdeflate.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <climits>

namespace filesystem_services::authenticode {
namespace {

using vyr::LoadLe;
namespace local_header = zip::local_header;

// 65,536 bytes, the upper limit both for a piece of compressed input and for the output buffer of
// HoldsRecordBehindStream.
constexpr std::uint64_t kInputBufferSize = 64 << 10;

} // namespace

Inflater::~Inflater()
{
    if (initialised_)
        inflateEnd(&stream_);
}

// The negative window size selects raw deflate, without zlib's header and trailer, as ZIP stores
// it. Later calls only reset the stream and so keep its allocated memory; after a failed first
// call the next one initialises again.
bool Inflater::Begin()
{
    if (initialised_)
        return inflateReset(&stream_) == Z_OK;
    initialised_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return initialised_;
}

// An offset that overflows becomes UINT64_MAX instead of wrapping round to a low position.
// `stream_` and `input_` are bound through `inflater_`, so that member must stay declared before
// them.
DirectEntry::DirectEntry(IStreamReader& reader, const zip::CentralHeader& header, vyr::Bytes name,
                         std::uint64_t archiveStart, Inflater* inflater,
                         file_signature_verifier::detail::CoveredSightings* sightings)
    : reader_(reader), header_(header), name_(std::move(name)),
      position_(vyr::CheckedAdd(archiveStart, header.localHeaderOffset).value_or(UINT64_MAX)),
      inputLeft_(header.compressedSize), outputLeft_(header.uncompressedSize),
      inflater_(inflater ? *inflater : ownInflater_), stream_(inflater_.stream_), input_(inflater_.input_),
      sightings_(sightings)
{}

// Must succeed before the first Read, since only then does `position_` point at the data.
int DirectEntry::Open()
{
    if (header_.method != zip::kMethodStored && header_.method != zip::kMethodDeflated)
        return UNZ_BADZIPFILE;
    const auto record = zip::ReadRecord<local_header::kSize>(reader_, position_);
    if (!record || !AgreesWith(*record) || !HasCentralName())
        return UNZ_BADZIPFILE;
    ShowRecord(*record);
    // The checks above need `position_` at the record, so it moves last. With a record at 100, a
    // header of 30 bytes, a name of 5 and an extra field of 4, the data starts at 139. The extra
    // length is the local header's, which may differ from the central one.
    position_ += local_header::kSize + header_.nameLength + LoadLe<std::uint16_t>(*record, local_header::kExtraLength);
    if (header_.method == zip::kMethodStored)
        return UNZ_OK;

    input_.resize(std::min(inputLeft_, kInputBufferSize));
    // A shared Inflater may still hold input of the previous entry, and resetting the stream does
    // not drop it.
    stream_.avail_in = 0;
    return inflater_.Begin() ? UNZ_OK : UNZ_INTERNALERROR;
}

int DirectEntry::Read(vyr::MutableByteRange target)
{
    // INT_MAX keeps the count within the return type. Once the declared size is delivered the
    // target is empty, and both ways of reading then return 0.
    target = target.first(std::min<std::uint64_t>({target.size(), outputLeft_, INT_MAX}));
    const int count = header_.method == zip::kMethodStored ? Copy(target) : Inflate(target);
    if (count > 0)
    {
        crc_ = libdeflate_crc32(crc_, target.data(), static_cast<std::size_t>(count));
        outputLeft_ -= static_cast<std::uint64_t>(count);
    }
    return count;
}

int DirectEntry::Close()
{
    // A checksum over part of the content proves nothing, so an entry that was not read to its
    // declared size is closed without a verdict.
    if (outputLeft_ != 0)
        return UNZ_OK;
    if (crc_ != header_.crc)
        return UNZ_CRCERROR;
    // The test may consume a surplus byte, so its verdict is kept for a repeated Close.
    overlong_ = overlong_ || !IsAtEndOfData();
    return overlong_ ? UNZ_BADZIPFILE : UNZ_OK;
}

// Stored data must be used up: 12 stored bytes for a declared 10 leave 2 and fail. Deflated data
// is asked for one byte more, and any answer but 0 means surplus output or a broken stream.
bool DirectEntry::IsAtEndOfData()
{
    if (header_.method == zip::kMethodStored || header_.compressedSize == 0)
        return inputLeft_ == 0;
    std::uint8_t surplus[1];
    if (Inflate(surplus) != 0)
        return false;
    // Compressed bytes may be left in zlib's input buffer or still unread in the stream, so both
    // are looked at.
    endsBeforeRecord_ = stream_.avail_in != 0 || inputLeft_ != 0;
    return true;
}

bool DirectEntry::AgreesWith(vyr::ByteRange localHeader) const
{
    if (LoadLe<std::uint32_t>(localHeader) != local_header::kSignature ||
        LoadLe<std::uint16_t>(localHeader, local_header::kMethod) != header_.method ||
        LoadLe<std::uint16_t>(localHeader, local_header::kNameLength) != header_.nameLength)
        return false;
    // The descriptor after the data, and what this header states of it, must then agree with the central header, which
    // the check of the records' layout sees to.
    if (LoadLe<std::uint16_t>(localHeader, local_header::kFlags) & zip::kFlagDataDescriptor)
        return true;
    // The position passed is that of the local extra field, behind the fixed header and the name.
    return zip::LocalHeaderStatesSizes(reader_, localHeader, position_ + local_header::kSize + header_.nameLength,
                                       header_);
}

/// Those who read an archive from its start take an entry's name from the local header.
bool DirectEntry::HasCentralName() const
{
    vyr::Bytes local(name_.size());
    return vyr::SUCCEEDED(ReadExact(reader_, position_ + local_header::kSize, local)) && local == name_;
}

/// Hands the sightings the local record in front of the data, its extra field too, so that the records and data of
/// entries read in their order in the stream make one run.
void DirectEntry::ShowRecord(vyr::ByteRange localHeader)
{
    if (!sightings_)
        return;
    sightings_->See(position_, localHeader);
    sightings_->See(position_ + local_header::kSize, name_);
    vyr::Bytes extra(LoadLe<std::uint16_t>(localHeader, local_header::kExtraLength));
    if (vyr::SUCCEEDED(ReadExact(reader_, position_ + local_header::kSize + name_.size(), extra)))
        sightings_->See(position_ + local_header::kSize + name_.size(), extra);
}

/// The entry's next bytes as the archive holds them.
std::uint32_t DirectEntry::ReadStored(vyr::MutableByteRange target)
{
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(target.size(), inputLeft_));
    const std::uint32_t count = reader_.Read(position_, target.data(), wanted);
    // Comes before the position advances, because the sightings need the place of the first byte.
    if (sightings_)
        sightings_->See(position_, vyr::ByteRange(target.data(), count));
    position_ += count;
    inputLeft_ -= count;
    return count;
}

int DirectEntry::Copy(vyr::MutableByteRange target)
{
    const std::uint32_t count = ReadStored(target);
    // A short count is an error only while compressed bytes are still due. An entry with 6 stored
    // bytes and a declared size of 10 gives 6, then 0, and is never read whole.
    const bool streamEnded = count < target.size() && inputLeft_ != 0;
    return streamEnded ? UNZ_ERRNO : static_cast<int>(count);
}

int DirectEntry::Inflate(vyr::MutableByteRange target)
{
    stream_.next_out = target.data();
    stream_.avail_out = static_cast<uInt>(target.size());
    for (int result = Z_OK; result == Z_OK && stream_.avail_out != 0;)
    {
        if (stream_.avail_in == 0)
        {
            stream_.next_in = input_.data();
            stream_.avail_in = ReadStored(input_);
        }
        // Without further input, inflate can still hand out pending output. When it can make no
        // progress it returns Z_BUF_ERROR, so a truncated stream ends in the error below and not
        // in an endless loop.
        result = inflate(&stream_, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return UNZ_BADZIPFILE;
    }
    return static_cast<int>(target.size() - stream_.avail_out);
}

// Answers true whenever the entry cannot be read or checked, so false means that the data was
// either not suspect or read cleanly to its end.
bool HoldsRecordBehindStream(IStreamReader& directory, IStreamReader& records, const zip::CentralHeader& header,
                             std::uint64_t archiveStart, Inflater* inflater)
{
    const std::optional<zip::LocalRecord> record = zip::ReadLocalRecord(records, header, archiveStart);
    const std::optional<std::uint64_t> dataEnd =
        record ? vyr::CheckedAdd(record->dataStart, header.compressedSize) : std::nullopt;
    // The cheap test that spares most entries the inflating. A missing record or an overflowing
    // end leaves `dataEnd` empty and goes on to the full reading.
    if (dataEnd && !record->HasDescriptor() &&
        !zip::HoldsSignature(records, record->dataStart, *dataEnd, local_header::kSignature))
        return false;

    std::optional<vyr::Bytes> name = zip::ReadName(directory, header);
    if (!name)
        return true;
    DirectEntry entry(records, header, std::move(*name), archiveStart, inflater);
    if (entry.Open() != UNZ_OK)
        return true;
    // Most entries are small, and an archive may hold many: the buffer is no larger than the content.
    vyr::Bytes buffer(
        static_cast<std::size_t>(std::clamp<std::uint64_t>(header.uncompressedSize, 1, kInputBufferSize)));
    std::uint64_t total = 0;
    for (int count = 0; (count = entry.Read(buffer)) != 0; total += static_cast<std::uint64_t>(count))
    {
        if (count < 0)
            return true;
    }
    // The total is compared first because Close also succeeds for a stream that gave too little.
    // EndsBeforeRecord has its answer only after Close.
    return total != header.uncompressedSize || entry.Close() != UNZ_OK || entry.EndsBeforeRecord();
}

} // namespace filesystem_services::authenticode
