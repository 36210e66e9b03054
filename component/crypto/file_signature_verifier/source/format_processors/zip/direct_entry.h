// The content of an entry, read without minizip. Two kinds need that:
// - one whose sizes or offset stand in a Zip64 extra field, which minizip 1.1 overlooks where `long` has 64 bits, and
//   which packages made on Windows use for entries of any size;
// - a stored one, which minizip copies byte by byte, taking about as long as its digest does.
#pragma once

#include "format_processors/zip/zip_records.h"

#include <vyr/vector.h>

#include <zlib.h>

namespace filesystem_services::authenticode {

/// Answers with minizip's numbers, so that the archive treats both kinds of entry alike.
class DirectEntry
{
public:
    /// `header` has its markers resolved. Its offset counts from `archiveStart`.
    DirectEntry(IStreamReader& reader, const zip::CentralHeader& header, std::uint64_t archiveStart);
    ~DirectEntry();
    DirectEntry(const DirectEntry&) = delete;
    DirectEntry& operator=(const DirectEntry&) = delete;

    int Open();
    /// The number of bytes read, 0 at the end, or an error.
    int Read(vyr::MutableByteRange target);
    /// Compares the checksum, if the entry was read to its end.
    int Close() const;

private:
    bool AgreesWith(vyr::ByteRange localHeader) const;
    std::uint32_t ReadStored(vyr::MutableByteRange target);
    int Copy(vyr::MutableByteRange target);
    int Inflate(vyr::MutableByteRange target);

    IStreamReader& reader_;
    zip::CentralHeader header_;
    std::uint64_t position_;
    std::uint64_t inputLeft_;
    std::uint64_t outputLeft_;
    uLong crc_ = 0;
    z_stream stream_{};
    vyr::Bytes input_;
};

} // namespace filesystem_services::authenticode
