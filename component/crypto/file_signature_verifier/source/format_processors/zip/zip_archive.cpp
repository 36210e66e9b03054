/*
 * Opens a stream as a zip archive, walks its central directory with minizip and reads the content
 * of entries through DirectEntry. Minizip runs on the directory reader by way of ZipIo and
 * supplies the current position; the header there is then read a second time to open an entry, to
 * size it or to look for misreadings. Positions cross the interface as stream offsets, while
 * minizip counts from the archive start, so archiveStart_ is added on the way out and subtracted
 * on the way in. OpenArchive must succeed before the walk, and an entry must be open before it is
 * read.
 */
#include "format_processors/zip/zip_archive.h"

#include "format_processors/zip/direct_entry.h"
#include "format_processors/zip/entry_reading.h"
#include "format_processors/zip/zip_io.h"
#include "format_processors/zip/zip_records.h"
#include "format_processors/zip/zip_result.h"
#include "internal_factory.h"

#include <vyr/framework.h>

#include <minizip/unzip.h>

#include <unordered_set>

namespace filesystem_services::authenticode {
namespace {

constexpr std::uint32_t kContentWindowSize = 1 << 20;
/// A walk that reads the entries alternates between the directory and the content. In one window, each entry would
/// cost two refills.
constexpr std::uint32_t kDirectoryWindowSize = 64 << 10;
/// What the name's 16-bit length in a central header can state.
constexpr uLong kLongestName = 0xFFFF;

const char* GetMinizipErrorName(int result) noexcept
{
    static constexpr std::pair<int, const char*> kNames[] = {
        {UNZ_OK, "UNZ_OK"},
        {UNZ_ERRNO, "UNZ_ERRNO"},
        {UNZ_END_OF_LIST_OF_FILE, "UNZ_END_OF_LIST_OF_FILE"},
        {UNZ_PARAMERROR, "UNZ_PARAMERROR"},
        {UNZ_BADZIPFILE, "UNZ_BADZIPFILE"},
        {UNZ_INTERNALERROR, "UNZ_INTERNALERROR"},
        {UNZ_CRCERROR, "UNZ_CRCERROR"},
    };
    for (const auto& [value, name] : kNames)
    {
        if (value == result)
            return name;
    }
    return "Unrecognized error";
}

// Holds one open archive and at most one open entry. The order of the members matters:
// currentFile_ uses contentReader_ and inflater_ without owning them, so it is declared after them
// and destroyed before them.
class ZipArchive final : public IZipArchive
{
public:
    explicit ZipArchive(vyr::ITracer* tracer) : tracer_(tracer), io_(tracer) {}
    ~ZipArchive() override;

    vyr::result_t OpenArchive(IStreamReader* io) override;
    vyr::result_t GetNumberEntries(std::uint32_t& count) override;
    vyr::result_t GoToFirstFile() override;
    vyr::result_t GoToNextFile() override;
    vyr::result_t GoToFileByPos(std::uint64_t posInZipFile, std::uint64_t numOfFileInZipFile) override;
    vyr::result_t GetCurrentFilePos(std::uint64_t& posInZipFile, std::uint64_t& numOfFileInZipFile) override;
    vyr::result_t OpenCurrentFile() override;
    vyr::result_t GetCurrentFileInfo(vyr::string_t& name, bool& encrypted, std::uint64_t& uncompressedSize,
                                     std::uint64_t* compressedSize) override;
    vyr::result_t GetCurrentFileMisreading(const char*& reason) override;
    vyr::result_t ReadCurrentFile(vyr::MutableByteRange buffer, std::uint32_t& read) override;
    vyr::result_t CloseCurrentFile() override;
    bool HasBytesAfterData() const override { return hasBytesAfterData_; }
    bool WasReadWhole(std::uint64_t position) const override { return readWhole_.contains(position); }
    IStreamReader* GetStreamReader() override { return contentReader_.get(); }
    IStreamReader* GetDirectoryReader() override { return directoryReader_.get(); }
    std::uint64_t GetArchiveStart() const override { return archiveStart_; }
    // The pointer is kept for entries opened later and also handed to the one open now, so a
    // change takes effect in the middle of an entry. The object is not owned and must outlive its
    // use here, which a call with null ends.
    void ShowReadsTo(file_signature_verifier::detail::CoveredSightings* sightings) override
    {
        sightings_ = sightings;
        if (currentFile_)
            currentFile_->ShowReadsTo(sightings);
    }

private:
    // Runs a minizip function with the directory reader as its stream and zipFile_ as its first
    // argument. The other arguments are taken by value, so results come back through pointers that
    // the caller passes.
    template <class Function, class... Arguments>
    int CallOnDirectory(Function function, Arguments... arguments)
    {
        return io_.Call(directoryReader_.get(), [&] { return function(zipFile_, arguments...); });
    }

    void OpenWithMinizip();
    bool EndStreamAtLocatedRecord();
    void FindArchiveStart();
    int ReadCurrentHeader(zip::CentralHeader& header);
    int ReadCurrentInfo(unz_file_info64* info, char* name, uLong nameSize);
    int OpenCurrentEntry();
    vyr::result_t MapToZipVerifyResult(int result, const char* expression = "res") const;
    void ReserveWrittenPaths();

    vyr::TracerHolder tracer_;
    // Null until minizip has opened the stream. OpenArchive and the destructor take it as the mark
    // of an open archive.
    unzFile zipFile_ = nullptr;
    vyr::intrusive_ptr<IStreamReader> contentReader_;
    vyr::intrusive_ptr<IStreamReader> directoryReader_;
    ZipIo io_;
    /// The number of bytes in front of the archive, which its own offsets do not count.
    std::uint64_t archiveStart_ = 0;
    /// For each entry in turn: a check reads many.
    Inflater inflater_;
    /// The open entry.
    std::unique_ptr<DirectEntry> currentFile_;
    file_signature_verifier::detail::CoveredSightings* sightings_ = nullptr;
    // Set by CloseCurrentFile and not cleared again, so it speaks for the archive and not for the
    // current entry.
    bool hasBytesAfterData_ = false;
    /// The central headers' positions of the entries that were read whole.
    std::unordered_set<std::uint64_t> readWhole_;
    /// Of the entries whose misreading was asked for.
    zip::WrittenPaths writtenPaths_;
    // Tells that the reservation was tried, not that it succeeded.
    bool writtenPathsReserved_ = false;
};

ZipArchive::~ZipArchive()
{
    if (!zipFile_)
        return;
    // An entry left open is only traced here; its unique_ptr releases it once this body is done.
    if (currentFile_)
        VYR_TRACE_DEBUG(tracer_, "current archive file wasn't close before deleting of ZipArchive");
    // Done in the body, while io_ and the readers, through which minizip reaches the stream, still
    // exist.
    unzClose(zipFile_);
}

// Makes the two readers, opens the directory with minizip and works out the archive start. A
// second call on an open archive is refused, because positions, entries and flags kept here belong
// to the first stream.
vyr::result_t ZipArchive::OpenArchive(IStreamReader* io)
{
    if (!io)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "io is nullptr");
    if (zipFile_)
        VYR_RETURN(tracer_, vyr::errAlreadyExists, "ZipArchive is opened already");

    crypto::fsv::IInternalFactory& factory = *crypto::fsv::GetInternalFactory();
    VYR_RETURN_IF_FAILED(tracer_, factory.CreateBufferedStreamReader(tracer_, io, contentReader_, kContentWindowSize),
                         "cannot create buffered stream reader");
    VYR_RETURN_IF_FAILED(tracer_,
                         factory.CreateBufferedStreamReader(tracer_, io, directoryReader_, kDirectoryWindowSize),
                         "cannot create buffered stream reader");

    OpenWithMinizip();
    // The shortened stream is only a second try. Where minizip opens the whole stream, that result
    // stands, even if another end record could be located.
    if (!zipFile_ && EndStreamAtLocatedRecord())
        OpenWithMinizip();
    if (!zipFile_)
    {
        VYR_TRACE_ERROR(tracer_, "cannot open archive via minizip");
        return eZipInvalidFormat;
    }

    // Has to come before any position is given out or taken in, since these are converted with
    // archiveStart_. It also leaves the walk at the first entry if there is one.
    FindArchiveStart();
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: archive was opened");
    return vyr::sOK;
}

void ZipArchive::OpenWithMinizip()
{
    io_.Call(directoryReader_.get(), [this] {
        zlib_filefunc64_def functions = io_.GetFileFunctions();
        // The path is null because the functions supply the stream. Minizip copies the function
        // table, so a local one is enough.
        zipFile_ = unzOpen2_64(nullptr, &functions);
        // Says nothing about the opening: a failure shows as a null zipFile_, which OpenArchive
        // tests.
        return UNZ_OK;
    });
}

/// Minizip looks for the end record only in the last 64 KiB, where one with a comment of 65,514 bytes or more does not
/// start; Java looks as far back as the longest comment allows. Where minizip cannot open the stream, it is shown the
/// stream up to the end of the record that zip::LocateCentralDirectory takes there. Where it can, it reads the stream
/// whole, as the programs built on it do, and each format compares what it reads with that record: a Zip64 locator in
/// the comment, for one, is where minizip looks for it first.
bool ZipArchive::EndStreamAtLocatedRecord()
{
    const std::optional<zip::DirectoryExtent> located = zip::LocateCentralDirectory(*directoryReader_);
    // Without a located record, or with one that starts further from the stream's end than
    // kLargestSize, the stream is left as it was and OpenArchive gives up.
    if (!located || directoryReader_->GetSize() - located->endRecord > zip::end_record::kLargestSize)
        return false;
    // The stream now stops right behind the record's fixed part. Its comment is cut off, which
    // brings the record into the stretch that minizip searches.
    io_.EndStreamAt(located->endRecord + zip::end_record::kSize);
    return true;
}

/// Minizip keeps the number to itself, but it shows in where the first header is read.
void ZipArchive::FindArchiveStart()
{
    unz64_file_pos recorded{};
    // The second call reads nothing from the stream, so it needs no CallOnDirectory and the first
    // read position is still that of the header. If either call fails, as for an archive without
    // entries, the start stays 0.
    if (CallOnDirectory(unzGoToFirstFile) == UNZ_OK && unzGetFilePos64(zipFile_, &recorded) == UNZ_OK)
        archiveStart_ = io_.GetFirstReadPosition().value() - recorded.pos_in_zip_directory;
}

// Gives the number that the end records state, not a count of the headers that a walk would meet.
vyr::result_t ZipArchive::GetNumberEntries(std::uint32_t& count)
{
    unz_global_info64 info{};
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(CallOnDirectory(unzGetGlobalInfo64, &info)),
                         "fail get global info");
    // A Zip64 record can state more than 32 bits hold. A plain cast would turn 4,294,967,296 into
    // 0, so such a number is refused.
    if (info.number_entry > UINT32_MAX)
        VYR_RETURN(tracer_, eZipInvalidFormat, "Invalid globalInfo64.number_entry=" << info.number_entry);
    count = static_cast<std::uint32_t>(info.number_entry);
    return vyr::sOK;
}

vyr::result_t ZipArchive::GoToFirstFile()
{
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(CallOnDirectory(unzGoToFirstFile)),
                         "cannot go to the first file in zip archive");
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: go to first file");
    return vyr::sOK;
}

vyr::result_t ZipArchive::GoToNextFile()
{
    const int result = CallOnDirectory(unzGoToNextFile);
    // Tested before the mapping, which would trace the ordinary end of a walk as an error and
    // return eZipInvalidFormat.
    if (result == UNZ_END_OF_LIST_OF_FILE)
        return vyr::errNotFound;
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(result, "ret"), "cannot go to the next file in zip archive");
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: next file");
    return vyr::sOK;
}

vyr::result_t ZipArchive::GoToFileByPos(std::uint64_t posInZipFile, std::uint64_t numOfFileInZipFile)
{
    // Undoes the addition in GetCurrentFilePos: with an archive start of 500, stream offset 1,500
    // is 1,000 to minizip. The pair should therefore be one that GetCurrentFilePos gave for this
    // archive.
    const unz64_file_pos position{posInZipFile - archiveStart_, numOfFileInZipFile};
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(CallOnDirectory(unzGoToFilePos64, &position)),
                         "cannot go to file pos in zip archive: posInZipFile = "
                             << posInZipFile << ", numOfFileInZipFile = " << numOfFileInZipFile);
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: go to file " << posInZipFile << "/" << numOfFileInZipFile);
    return vyr::sOK;
}

vyr::result_t ZipArchive::GetCurrentFilePos(std::uint64_t& posInZipFile, std::uint64_t& numOfFileInZipFile)
{
    unz64_file_pos position{};
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(CallOnDirectory(unzGetFilePos64, &position)),
                         "cannot get file pos in zip archive");
    posInZipFile = archiveStart_ + position.pos_in_zip_directory;
    numOfFileInZipFile = position.num_of_file;
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: get current pos: " << posInZipFile << "/" << numOfFileInZipFile);
    return vyr::sOK;
}

// Reads the current entry's central header from the stream at the position that minizip reports.
// The outcome is a minizip code, so callers can pass it to MapToZipVerifyResult like any other.
int ZipArchive::ReadCurrentHeader(zip::CentralHeader& header)
{
    unz64_file_pos position{};
    if (const int result = CallOnDirectory(unzGetFilePos64, &position); result != UNZ_OK)
        return result;
    const auto found = zip::ReadCentralHeader(*directoryReader_, archiveStart_ + position.pos_in_zip_directory);
    // When no header can be read there, the caller's header keeps its value and the code tells of
    // the failure.
    header = found.value_or(header);
    return found ? UNZ_OK : UNZ_BADZIPFILE;
}

// Either `info` or `name` may be null, so one function serves both to learn the name's length and
// to fetch the name. The extra field and the comment are not asked for.
int ZipArchive::ReadCurrentInfo(unz_file_info64* info, char* name, uLong nameSize)
{
    return CallOnDirectory(unzGetCurrentFileInfo64, info, name, nameSize, nullptr, uLong{0}, nullptr, uLong{0});
}

// Asks minizip twice, first for the flags and the name's length, then for the name into a buffer
// of that length. The sizes come from the header read separately.
vyr::result_t ZipArchive::GetCurrentFileInfo(vyr::string_t& name, bool& encrypted, std::uint64_t& uncompressedSize,
                                             std::uint64_t* compressedSize)
{
    unz_file_info64 info{};
    zip::CentralHeader header;
    const int result = ReadCurrentInfo(&info, nullptr, 0);
    // The header is read only if minizip's call succeeded; otherwise the first error is the one
    // mapped.
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(result == UNZ_OK ? ReadCurrentHeader(header) : result, "res1"),
                         "cannot get current file info");
    // Bounds the allocation below by what the format can state.
    if (info.size_filename > kLongestName)
        VYR_RETURN(tracer_, eZipInvalidFormat, "size of the file name is too big: " << info.size_filename);

    name.resize(info.size_filename);
    // An empty name is accepted, and the second call is skipped since there is nothing to fetch.
    if (name.empty())
        VYR_TRACE_DEBUG(tracer_, "ZipArchive: file name in archive is empty");
    else
        VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(ReadCurrentInfo(nullptr, name.data(), name.size()), "res2"),
                             "cannot get current file info 2");

    // Must precede the use of the sizes: in a Zip64 entry the 32-bit fields may hold just the
    // marker 0xFFFFFFFF, with the real value in the extra field.
    zip::ResolveZip64Markers(*directoryReader_, header);
    // Either flag is enough for the entry to count as encrypted.
    encrypted = (info.flag & (zip::kFlagEncrypted | zip::kFlagStrongEncryption)) != 0;
    uncompressedSize = header.uncompressedSize;
    if (compressedSize)
        *compressedSize = header.compressedSize;
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: file '" << name << "' has size: " << header.compressedSize << "/"
                                                  << uncompressedSize << ", encrypted: " << (encrypted ? "Yes" : "No"));
    return vyr::sOK;
}

/// As many as the end records count, or as many central headers as the stream holds, if fewer.
void ZipArchive::ReserveWrittenPaths()
{
    // Set first, so a failure below is not tried again for each entry; the paths are then
    // collected without a reservation.
    writtenPathsReserved_ = true;
    unz_global_info64 info{};
    // The stated number is not taken at its word, since a small file can claim billions of
    // entries. With the format's 46-byte fixed header, a stream of 4,600 bytes gives room for at
    // most 100, whatever its end record says.
    if (CallOnDirectory(unzGetGlobalInfo64, &info) == UNZ_OK)
        writtenPaths_.Reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(info.number_entry, directoryReader_->GetSize() / zip::central_header::kSize)));
}

// A misreading is a finding, not an error: the call gives sOK either way, and `reason` tells the
// two apart. writtenPaths_ is carried from one call to the next, so a walk should ask about its
// entries through the same archive object.
vyr::result_t ZipArchive::GetCurrentFileMisreading(const char*& reason)
{
    if (!writtenPathsReserved_)
        ReserveWrittenPaths();
    zip::CentralHeader header;
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(ReadCurrentHeader(header)), "cannot get current file info");
    // The header's offset and sizes must be final before FindMisreading uses them to look at the
    // local record.
    zip::ResolveZip64Markers(*directoryReader_, header);
    reason = zip::FindMisreading(*directoryReader_, *contentReader_, header, archiveStart_, writtenPaths_);
    return vyr::sOK;
}

vyr::result_t ZipArchive::OpenCurrentFile()
{
    // The entries share one inflater, so the old entry has to be finished before another starts.
    // If closing it fails, for instance on its checksum, that error is returned and the new entry
    // is not opened.
    if (currentFile_)
        VYR_RETURN_IF_FAILED(tracer_, CloseCurrentFile());
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(OpenCurrentEntry()), "open current file in zip archive");
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: current file was opened");
    return vyr::sOK;
}

// Builds the entry from the header and name read from the stream, not from minizip's own reading
// of entries. It returns minizip codes for its caller to map.
int ZipArchive::OpenCurrentEntry()
{
    zip::CentralHeader header;
    if (const int result = ReadCurrentHeader(header); result != UNZ_OK)
        return result;
    zip::ResolveZip64Markers(*directoryReader_, header);
    std::optional<vyr::Bytes> name = zip::ReadName(*directoryReader_, header);
    // A name that cannot be read is treated as a damaged archive, as there would be nothing to
    // compare the local header with.
    if (!name)
        return UNZ_BADZIPFILE;

    auto entry =
        std::make_unique<DirectEntry>(*contentReader_, header, std::move(*name), archiveStart_, &inflater_, sightings_);
    const int result = entry->Open();
    // The entry is kept only once it has opened, so a failed opening leaves currentFile_ empty and
    // a later read is refused.
    if (result == UNZ_OK)
        currentFile_ = std::move(entry);
    return result;
}

vyr::result_t ZipArchive::ReadCurrentFile(vyr::MutableByteRange buffer, std::uint32_t& read)
{
    // Reading without an open entry is a mistake of the caller, so it gets errUnspecified and not
    // the code for a malformed archive.
    if (!currentFile_)
        VYR_RETURN(tracer_, vyr::errUnspecified,
                   "the attempt read data from the zip archive without to open current file");

    const int count = currentFile_->Read(buffer);
    // Negative values are errors and leave `read` untouched; 0 is a valid result, so the cast
    // below meets no negative number.
    if (count < 0)
        VYR_RETURN(tracer_, eZipInvalidFormat, "cannot read data from the zip archive");
    read = static_cast<std::uint32_t>(count);
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: read " << read << " bytes to buffer with size " << buffer.size());
    return vyr::sOK;
}

vyr::result_t ZipArchive::CloseCurrentFile()
{
    // Closing twice, or with nothing open, is harmless and succeeds.
    if (!currentFile_)
    {
        VYR_TRACE_DEBUG(tracer_, "ZipArchive: close current file which wasn't opened");
        return vyr::sOK;
    }

    // Comes before the questions below, so an entry that fails here is neither noted as read whole
    // nor able to set hasBytesAfterData_.
    const int result = currentFile_->Close();
    VYR_RETURN_IF_FAILED(tracer_, MapToZipVerifyResult(result),
                         "cannot close current file"
                             << (result == UNZ_CRCERROR ? ": CRC32 is doesn't much of expected value." : ""));
    // Data that goes on does not fail the close. It is noted for HasBytesAfterData, and the entry
    // is kept out of readWhole_, so WasReadWhole does not vouch for it.
    if (currentFile_->EndsBeforeRecord())
    {
        VYR_TRACE_ERROR(tracer_, "ZipArchive: compressed data goes on after the deflate stream of the current file");
        hasBytesAfterData_ = true;
    }
    else if (currentFile_->IsReadWhole())
        readWhole_.insert(currentFile_->CentralPosition());
    // Comes last because the questions above are put to the entry itself.
    currentFile_.reset();
    VYR_TRACE_DEBUG(tracer_, "ZipArchive: current file was closed");
    return vyr::sOK;
}

// Reduces every minizip error to eZipInvalidFormat; the original code survives only in the trace.
// `expression` is a label for that trace, by which "res1" and "res2" tell the two steps of
// GetCurrentFileInfo apart.
vyr::result_t ZipArchive::MapToZipVerifyResult(int result, const char* expression) const
{
    if (result == UNZ_OK)
        return vyr::sOK;
    VYR_TRACE_ERROR(tracer_, "Zip Expression '" << expression << "' returned with minizip error: " << result << " ("
                                                << GetMinizipErrorName(result) << ")");
    return eZipInvalidFormat;
}

} // namespace

std::shared_ptr<IZipArchive> MakeZipArchive(vyr::ITracer* tracer)
{
    // The archive comes without a stream, and OpenArchive has to be called on it first.
    return std::make_shared<ZipArchive>(tracer);
}

} // namespace filesystem_services::authenticode
