#include "db_saver.h"

#include "index/index_directory.h"

#include <os/filesystem.h>
#include <vyr/manage_exception.h>
#include <vyr/thread.h>

namespace crypto::cdb2::internal {
namespace {

/// Removal is an unlink, which an open file does not block, so it fails for a lasting cause (the folder's permissions,
/// a read-only file system) or for a fault of the system that passes (an I/O error, a lack of kernel memory). Tries
/// after a yield cost nothing and outlast the second kind; against the first no number helps, and the copy stays,
/// unless it is an index's: the clean-up after that index's next install removes it.
constexpr int kRemovalAttempts = 5;

} // namespace

DBObject::Saver::Saver(vyr::TracerHolder tracer, vyr::NativeFile& file, vyr::u16string_view temporaryPath,
                       vyr::u16string_view finalPath)
    : tracer_(std::move(tracer)), file_(file), temporaryPath_(temporaryPath), finalPath_(finalPath)
{
    VYR_CHECK(file_.is_valid(), "DBObject::Saver requires file!");
}

DBObject::Saver::~Saver()
{
    try
    {
        if (committed_)
            Install();
        else
            Discard();
    }
    catch (...)
    {
        vyr::ManageException(tracer_);
    }
}

void DBObject::Saver::Install()
{
    if (vyr::FAILED(FlushAndClose()))
        return Discard();
    if (vyr::FAILED(MoveIntoPlace()))
        Discard();
    VYR_TRACE_IF_FAILED(tracer_, Error, CleanupIndexDirectory(tracer_, finalPath_),
                        "Failed to cleanup index directory");
}

void DBObject::Saver::Discard()
{
    if (!file_.is_valid())
        VYR_TRACE_DEBUG(tracer_, "Database file invalid!");
    VYR_TRACE_IF_FAILED(tracer_, Error, file_.Close(), "Failed to close file: " << temporaryPath_);

    // The clean-up after another writer of the same index may have been here first.
    if (vyr::IsExists(temporaryPath_) != vyr::sFalse)
        VYR_TRACE_IF_FAILED(tracer_, Error, RemoveFileWithRetry(temporaryPath_, kRemovalAttempts),
                            "Failed to remove file: " << temporaryPath_);
}

vyr::result_t DBObject::Saver::FlushAndClose()
{
    const vyr::result_t flushed = file_.Flush();
    VYR_TRACE_IF_FAILED(tracer_, Error, flushed, "Failed to flush file: " << temporaryPath_);
    const vyr::result_t closed = file_.Close();
    VYR_TRACE_IF_FAILED(tracer_, Error, closed, "Failed to close file: " << temporaryPath_);
    return vyr::FAILED(flushed) ? flushed : closed;
}

vyr::result_t DBObject::Saver::MoveIntoPlace() const
{
    std::string from;
    std::string to;
    VYR_PASS_IF_FAILED(vyr::ToNativePath(temporaryPath_, from));
    VYR_PASS_IF_FAILED(vyr::ToNativePath(finalPath_, to));

    const vyr::result_t moved = vyr::ResultFromOsError(os::RenameFile(from, to));
    VYR_TRACE_IF_FAILED(tracer_, Error, moved, "Failed to move file from \"" << from << "\" to \"" << to << "\"");
    if (vyr::SUCCEEDED(moved))
        VYR_TRACE_INFO(tracer_, "File '" << from << "' is renamed to '" << to << "'.");
    return moved;
}

vyr::result_t DBObject::Saver::RemoveFileWithRetry(vyr::u16string_view path, int attempts) const
{
    vyr::result_t removed = vyr::errUnspecified;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        removed = vyr::RemoveFile(path);
        if (vyr::SUCCEEDED(removed))
        {
            VYR_TRACE_INFO(tracer_, "Removed file '" << path << "', result=" << vyr::FormatResult(removed));
            break;
        }
        VYR_TRACE_IF_FAILED(tracer_, Error, removed, "Failed to remove file '" << path << "'");
        vyr::this_thread::yield();
    }
    return removed;
}

} // namespace crypto::cdb2::internal
