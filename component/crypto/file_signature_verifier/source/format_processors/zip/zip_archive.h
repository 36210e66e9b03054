// A stream seen as a zip archive: its central directory, and the content of one entry at a time.
//
// Two parsers read one central directory. Minizip walks it: it finds the end records, takes the number of entries from
// them, and gives the order of the walk, each entry's position and number, its name in GetCurrentFileInfo and its
// flags; the archive start is inferred from where it reads its first header. The records of zip_records.h read the
// header at that position again and give everything else: the sizes and the local header's offset, with their Zip64
// field, the method and checksum by which DirectEntry reads the content, the name that OpenCurrentFile compares with
// the local header, and the fields by which other readers name the entry otherwise. So both see the same bytes of an
// entry that minizip walks to; they can disagree only on which headers are walked, when the end records that minizip
// follows are not those that another reader would.
//
// Each format that uses the reader makes them agree:
// - JAR, and so an APK that is read as a zip: PackageFilesCheck::IsWholeDirectoryWalked (jar_content.cpp) wants
//   the walk to cover exactly the directory that the last end record names, from the same archive start, and
//   AreRecordsContiguous wants the local records, read from the start, to follow one another up to the directory
//   with nothing between them or in front that a reader from the start would take for a record.
// - AppX: the digests AXPC and AXCD cover every byte of the stream from the first to the last, but for the signature's
//   local record, what follows it up to the directory, and its central header. Any other directory, count or start
//   would change one of them. The signature must be the last entry of the walk, and what nothing signs in its records
//   is checked: a record that goes on after its data in VerifySignatureRecord, the checksum when it is read.
// Every format also holds each entry's name and kind to what every reader takes them for (entry_reading.h), and its
// records to one reading (one_reading.h): the walk notes the first entry that some reader misreads, and the processor
// trusts no verdict on such a package. Where no signature vouches for it, as for a catalogue, the processor reads the
// headers that the walk did not reach too, and wants the local records as contiguous as a JAR's (AreRecordsContiguous,
// jar_content.h).
// An APK whose signing block gives a verdict does not use this reader: its digests cover the directory and the end
// record, whose entries are held to the same rule, and its local records to contiguity. One whose block the verifier
// cannot use (no known scheme, a scheme outside 4 B to 1 MiB, a file of 4 GiB or more) comes back unsigned from it and
// is read like any other zip, as AppX and as JAR, so it takes the checks above.
#pragma once

#include "uncovered_room/covered_sightings.h"

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/tracer.h>

#include <memory>
#include <optional>

namespace filesystem_services::authenticode {

/// A malformed archive gives eZipInvalidFormat; what the stream throws passes through. One thread uses it at a time.
struct IZipArchive
{
    virtual ~IZipArchive() = default;

    virtual vyr::result_t OpenArchive(IStreamReader* io) = 0;
    virtual vyr::result_t GetNumberEntries(std::uint32_t& count) = 0;
    virtual vyr::result_t GoToFirstFile() = 0;
    /// errNotFound behind the last entry.
    virtual vyr::result_t GoToNextFile() = 0;
    virtual vyr::result_t GoToFileByPos(std::uint64_t posInZipFile, std::uint64_t numOfFileInZipFile) = 0;
    /// The stream offset of the entry's central-directory header, and its number there.
    virtual vyr::result_t GetCurrentFilePos(std::uint64_t& posInZipFile, std::uint64_t& numOfFileInZipFile) = 0;
    /// Closes an entry that is still open.
    virtual vyr::result_t OpenCurrentFile() = 0;
    /// The name is the stored bytes. `compressedSize` may be null.
    virtual vyr::result_t GetCurrentFileInfo(vyr::string_t& name, bool& encrypted, std::uint64_t& uncompressedSize,
                                             std::uint64_t* compressedSize) = 0;
    /// Why some reader takes the current entry for another name or kind of file than its stored name and Java do, or
    /// null (zip::FindMisreading).
    virtual vyr::result_t GetCurrentFileMisreading(const char*& reason) = 0;
    /// `read` is 0 at the end of the entry.
    virtual vyr::result_t ReadCurrentFile(vyr::MutableByteRange buffer, std::uint32_t& read) = 0;
    /// Fails for an entry that was read to its declared size if its checksum differs or its data goes on.
    virtual vyr::result_t CloseCurrentFile() = 0;
    /// Whether the compressed data of an entry that was read to its end and closed went on after its deflate stream.
    /// Those bytes are nobody's content here, but those who read the archive from its start take them for records.
    virtual bool HasBytesAfterData() const = 0;
    /// Whether the entry whose central header lies at `position` was read to its declared size and closed, its
    /// checksum holding and its data ending with its deflate stream: all that HoldsRecordBehindStream (direct_entry.h)
    /// would read it again to learn.
    virtual bool WasReadWhole(std::uint64_t position) const = 0;
    /// The archive's buffered reader; null before OpenArchive.
    virtual IStreamReader* GetStreamReader() = 0;
    /// The same stream in windows of its own, for the central directory: a walk that reads each entry's central header
    /// and then its local record reads each window once, where one reader would load its window for every entry.
    virtual IStreamReader* GetDirectoryReader() = 0;
    /// The stream position from which the entries' offsets are counted.
    virtual std::uint64_t GetArchiveStart() const = 0;
    /// `sightings`, until called again with null, see the bytes that opening and reading entries read of the stream,
    /// at their positions in it: the local records and the stored or compressed data.
    virtual void ShowReadsTo(file_signature_verifier::detail::CoveredSightings* sightings) = 0;
};

std::shared_ptr<IZipArchive> MakeZipArchive(vyr::ITracer* tracer);

} // namespace filesystem_services::authenticode
