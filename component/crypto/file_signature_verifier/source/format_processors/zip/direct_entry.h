// The content of an entry. Minizip finds the entries but does not read them, because:
// - it stops at the declared size and cannot tell that the data goes on, while those who use a JAR read to its end;
// - its release 1.1 overlooks Zip64 extra fields where `long` has 64 bits, and packages made on Windows use them for
//   entries of any size.
#pragma once

#include "format_processors/zip/zip_records.h"
#include "uncovered_room/covered_sightings.h"

#include <vyr/vector.h>

#include <zlib.h>

namespace filesystem_services::authenticode {

/// zlib's state and window, and the buffer of compressed input, kept for the entries that are read one after another:
/// each would allocate them anew, which costs more than inflating the few hundred bytes of a small entry.
class Inflater
{
public:
    Inflater() = default;
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

private:
    friend class DirectEntry;
    /// A raw deflate stream, ready to inflate from its start.
    bool Begin();

    z_stream stream_{};
    bool initialised_ = false;
    vyr::WindowBytes input_;
};

/// Answers with minizip's numbers, so that the archive reports all its failures alike.
class DirectEntry
{
public:
    /// `header` has its markers resolved, and `name` is the one it stores. Its offset counts from `archiveStart`.
    /// Inflates with `inflater` where given, which no other entry may use until this one is gone. `sightings`, where
    /// given, see the bytes of the local record and of the data as the stream holds them, at their stream positions.
    DirectEntry(IStreamReader& reader, const zip::CentralHeader& header, vyr::Bytes name, std::uint64_t archiveStart,
                Inflater* inflater = nullptr, file_signature_verifier::detail::CoveredSightings* sightings = nullptr);
    DirectEntry(const DirectEntry&) = delete;
    DirectEntry& operator=(const DirectEntry&) = delete;

    int Open();
    /// The number of bytes read, 0 at the end, or an error.
    int Read(vyr::MutableByteRange target);
    /// If the declared size was read: the checksum must match, and the data must end there.
    int Close();
    /// After a Close that succeeded: whether the deflate stream ended before the compressed size did. The bytes left
    /// belong to no data, and those who read the archive from its start take them for the next record.
    bool EndsBeforeRecord() const { return endsBeforeRecord_; }
    /// After a Close that succeeded: whether the declared size was read, so that the checksum and the end were checked.
    bool IsReadWhole() const { return outputLeft_ == 0; }
    std::uint64_t CentralPosition() const { return header_.position; }
    void ShowReadsTo(file_signature_verifier::detail::CoveredSightings* sightings) { sightings_ = sightings; }

private:
    bool AgreesWith(vyr::ByteRange localHeader) const;
    bool HasCentralName() const;
    void ShowRecord(vyr::ByteRange localHeader);
    bool IsAtEndOfData();
    std::uint32_t ReadStored(vyr::MutableByteRange target);
    int Copy(vyr::MutableByteRange target);
    int Inflate(vyr::MutableByteRange target);

    IStreamReader& reader_;
    zip::CentralHeader header_;
    vyr::Bytes name_;
    std::uint64_t position_;
    std::uint64_t inputLeft_;
    std::uint64_t outputLeft_;
    /// zlib inflates, but libdeflate computes the checksum at about three times its speed.
    std::uint32_t crc_ = 0;
    bool overlong_ = false;
    bool endsBeforeRecord_ = false;
    /// Used where none is given.
    Inflater ownInflater_;
    Inflater& inflater_;
    z_stream& stream_;
    vyr::WindowBytes& input_;
    file_signature_verifier::detail::CoveredSightings* sightings_;
};

/// Whether bsdtar from a pipe, which reads on from where a deflate stream ends, may find a record inside the data of
/// the deflated entry of `header` (markers resolved), whose offset counts from `archiveStart`: its stream ends before
/// the compressed size does, or does not give the size and checksum stated. Only data that announces a descriptor, or
/// holds a local header's signature, can hide one, and only that is inflated. The name that the local header must
/// repeat is read through `directory`, the records through `records` (the same stream, in windows of their own).
bool HoldsRecordBehindStream(IStreamReader& directory, IStreamReader& records, const zip::CentralHeader& header,
                             std::uint64_t archiveStart, Inflater* inflater = nullptr);

} // namespace filesystem_services::authenticode
