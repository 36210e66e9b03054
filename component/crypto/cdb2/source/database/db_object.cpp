/*
 * Reads a container from a file through a mapped view, and writes a new one through file calls to
 * a temporary file. Open checks the header and then maps; Create writes a provisional header,
 * Append adds data behind it, and Commit completes the header and maps the result. The header in
 * memory is the working copy throughout and reaches the file only through WriteHeader. A new
 * container appears under its final path only on Close, when the saver is destroyed.
 */
#include "db_object.h"

#include "db_saver.h"
#include <crypto/cdb2/results.h>

#include <vyr/guid.h>
#include <vyr/trace.h>

namespace crypto::cdb2::internal {
namespace {

using vyr::FileAccess;
using vyr::text::blob;
using vyr::text::format_hex8;

/// A fresh GUID names a file that exists only when another writer chose it too; a few tries are more than enough.
constexpr int kCreationAttempts = 6;

} // namespace

DBObject::DBObject(vyr::TracerHolder tracer) noexcept : tracer_(std::move(tracer)) {}

// Closing here can still install a committed container. Callers that need the file in place
// earlier must call Close themselves.
DBObject::~DBObject()
{
    Close();
}

vyr::result_t DBObject::Open(vyr::u16string_view path, DataType expectedType, DatabaseClass expectedClass)
{
    Close();
    VYR_RETURN_IF_FAILED(tracer_,
                         file_.Open(path, FileAccess::Read | FileAccess::ShareRead | FileAccess::ShareDelete,
                                    vyr::CreateDisposition::OpenExisting, vyr::FileFlag::RandomAccess),
                         "Failed to open file:" << path);
    std::uint64_t fileSize = 0;
    VYR_RETURN_IF_FAILED(tracer_, file_.GetSize(&fileSize), "Failed to determine file size:" << path);
    if (fileSize < DBHeader::kSize)
        VYR_RETURN(tracer_, errDamagedContainer,
                   "File is too short: size=" << fileSize << ", minimal=" << DBHeader::kSize);

    StoredHeader stored;
    VYR_RETURN_IF_FAILED(tracer_, ReadAt(0, stored), "Failed to read header");
    const DBHeader header = ParseHeader(stored);
    VYR_PASS_IF_FAILED(CheckHeader(tracer_, header, fileSize, expectedType, expectedClass));
    // Kept only after the checks, because ReInit maps dbSize bytes and that size must not exceed
    // the file's.
    image_.header = header;

    VYR_RETURN_IF_FAILED(tracer_, ReInit(), "Failed to initialize");
    TraceOpened(path);
    return vyr::sOK;
}

vyr::result_t DBObject::Create(vyr::u16string_view path, DataType dataType, DatabaseClass dbClass,
                               std::uint64_t dbVersion)
{
    Close();
    image_.header = MakeHeader(dataType, dbClass, dbVersion);
    VYR_PASS_IF_FAILED(CreateTemporaryFile(path));
    // This header has no valid checksums yet; Commit overwrites it. Writing it now brings an
    // unwritable file to light before any data is added.
    return writeFailure_ = WriteHeader();
}

// The order matters: the saver refers to file_ and flushes and closes it itself, so it must go
// while the file is still open. The header stays readable afterwards, but views into the image do
// not.
void DBObject::Close() noexcept
{
    Unmap();
    saver_.reset();
    file_.Close();
    writeFailure_ = vyr::sOK;
}

// Data end and container size move together: 30 bytes appended to an empty container go to offset
// 144 and bring both to 174. Neither moves on failure.
vyr::result_t DBObject::Append(vyr::ByteRange bytes)
{
    DBHeader& header = image_.header;
    if (header.dbSize != header.dataEnd)
        return errDataNotAtEnd;
    // Being full is not recorded as a write failure, so what was appended before can still be
    // committed.
    if (!vyr::RangeFits(header.dbSize, bytes.size(), UINT32_MAX))
        VYR_RETURN(tracer_, vyr::errInvalidSize, "Database is full: dbSize=" << header.dbSize);

    // Remembered until Close, since a later append that succeeds does not make up for the lost
    // bytes.
    if (const vyr::result_t written = WriteAt(header.dbSize, bytes); vyr::FAILED(written))
        return writeFailure_ = written;
    header.dataEnd = header.dbSize += static_cast<std::uint32_t>(bytes.size());
    return vyr::sOK;
}

// Can be repeated while the container is being written. Data or header fields changed after a
// commit need another one to bring the stored header up to date.
vyr::result_t DBObject::Commit()
{
    if (!saver_)
        VYR_RETURN(tracer_, vyr::errInvalidState, "Database is not being written");
    // Withdraws an earlier commit first, so that a failure below leads to removal on Close.
    saver_->SetCommitted(false);
    VYR_RETURN_IF_FAILED(tracer_, writeFailure_, "Database is incomplete");

    // Without data nothing has been written behind the header, and mapping does not grow a file.
    DBHeader& header = image_.header;
    VYR_RETURN_IF_FAILED(tracer_, file_.SetSize(header.dbSize), "Failed to set file size");
    VYR_PASS_IF_FAILED(ReInit());

    // The data checksum comes first because the header checksum covers it. Hashing reads the view,
    // hence the mapping before this step.
    header.dataChecksum = CalculateSha256(image_.Data());
    header.headerChecksum = CalculateHeaderChecksum(header);
    VYR_PASS_IF_FAILED(WriteHeader());
    saver_->SetCommitted(true);
    return vyr::sOK;
}

// Does nothing for a container that was opened for reading. A later successful Commit makes the
// file eligible for installation again.
vyr::result_t DBObject::CancelCommitOnClose()
{
    if (saver_)
    {
        saver_->SetCommitted(false);
        VYR_TRACE_INFO(tracer_, "Cancel database commit on close, file will be removed!");
    }
    return vyr::sOK;
}

// For a path `a.db` the name is `a.db~` followed by the GUID. CreateNew refuses an existing file,
// so another writer's copy is not overwritten; each further try uses a new GUID, and the last
// error is returned.
vyr::result_t DBObject::CreateTemporaryFile(vyr::u16string_view path)
{
    vyr::result_t created = vyr::errUnspecified;
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt)
    {
        vyr::Guid guid;
        VYR_RETURN_IF_FAILED(tracer_, vyr::GenerateGuid(guid), "Failed to create GUID");
        const vyr::u16string_t temporaryPath = vyr::u16string_t(path) + u"~" + vyr::GuidToString(guid);

        created = file_.Open(temporaryPath, FileAccess::Read | FileAccess::Write | FileAccess::ShareRead,
                             vyr::CreateDisposition::CreateNew, vyr::FileFlag::RandomAccess);
        if (vyr::SUCCEEDED(created))
        {
            VYR_TRACE_INFO(tracer_, "File '" << temporaryPath << "' is created.");
            // From here on the saver owns the temporary file's fate, so it is removed even if
            // writing the first header fails.
            saver_ = std::make_unique<Saver>(tracer_, file_, temporaryPath, path);
            return vyr::sOK;
        }
        VYR_TRACE_ERROR(tracer_,
                        "Failed to create file: " << temporaryPath << " (" << vyr::FormatResult(created) << ")");
    }
    VYR_RETURN(tracer_, created, "Failed to create database file after several times");
}

// A short read counts as a failure, so success means that the whole buffer is filled.
vyr::result_t DBObject::ReadAt(std::uint32_t offset, vyr::MutableByteRange buffer)
{
    std::uint32_t count = 0;
    VYR_PASS_IF_FAILED(file_.Seek(vyr::SeekOrigin::Begin, offset, nullptr));
    VYR_PASS_IF_FAILED(file_.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &count));
    return count == buffer.size() ? vyr::sOK : vyr::errUnspecified;
}

vyr::result_t DBObject::WriteAt(std::uint32_t offset, vyr::ByteRange bytes)
{
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t count = 0;
    VYR_PASS_IF_FAILED(file_.Seek(vyr::SeekOrigin::Begin, offset, nullptr));
    VYR_RETURN_IF_FAILED(tracer_, file_.Write(bytes.data(), size, &count), "File::Write failed");
    if (count != size)
        VYR_RETURN(tracer_, errIncompleteWrite, "Incomplete write: written=" << count << ", size=" << size);
    return vyr::sOK;
}

vyr::result_t DBObject::WriteHeader()
{
    return WriteAt(0, SerializeHeader(image_.header));
}

// Replaces the view, so ranges taken from the earlier image become invalid. The file must already
// be at least dbSize bytes long.
vyr::result_t DBObject::ReInit()
{
    // Everything is written through the file, so the view never needs more than this.
    constexpr FileAccess kAccess = FileAccess::Read;
    const std::uint32_t size = image_.header.dbSize;

    Unmap();
    VYR_RETURN_IF_FAILED(tracer_, vyr::ResultFromOsError(view_.Map(file_.Handle(), os::Access::Read, 0, size)),
                         "Failed to map view with flags " << format_hex8(kAccess) << " and size " << format_hex8(size));
    image_.bytes = view_.Bytes();
    return vyr::sOK;
}

void DBObject::Unmap() noexcept
{
    // Cleared first, so the image does not keep a range into memory that is no longer mapped.
    image_.bytes = {};
    view_.Unmap();
}

void DBObject::TraceOpened(vyr::u16string_view path) const
{
    const DBHeader& header = image_.header;
    VYR_TRACE_INFO(tracer_, "Opened database! File :'" << path << "', Version: " << format_hex8(header.version)
                                                       << ", Type: " << format_hex8(header.dataType)
                                                       << ", Class: " << format_hex8(header.dbClass)
                                                       << ", DB Version: " << vyr::datetime::TimeValue(header.dbVersion)
                                                       << ", DB Size: " << format_hex8(header.dbSize)
                                                       << ", DB Records: " << format_hex8(header.recordCount));
    VYR_TRACE_INFO(tracer_, "Checksum Header: " << blob(header.headerChecksum));
    VYR_TRACE_INFO(tracer_, "Checksum Data  : " << blob(header.dataChecksum));
    VYR_TRACE_INFO(tracer_, "Checksum Parent: " << blob(header.parentChecksum));
}

} // namespace crypto::cdb2::internal
