/*
 * Picks a folder for temporary files and manages one such file from its creation to its removal.
 * FindTempDirectory tries two variables of the host before the system's folder. TempFileHolder
 * creates the file under a random name and remembers the path; if asked to delete explicitly, its
 * destructor closes the file, removes it by that path and, failing that, empties it.
 */
#include "signatures/authenticode/temp_file_holder.h"

#include "file_io_creator.h"

#include <os/filesystem.h>
#include <vyr/environment.h>
#include <vyr/framework.h>
#include <vyr/guid.h>
#include <vyr/text/encoding.h>
#include <vyr/thread.h>

namespace filesystem_services::authenticode {
namespace {

/// A new random name is rarely taken, so a few more tries are enough; a failure that repeats has another cause, and
/// trying longer would only delay the answer.
constexpr int kCreationAttempts = 5;
/// Removal is an unlink of a file already closed, which fails for a lasting cause (the folder's permissions, a
/// read-only file system) or for a fault of the system that passes. A few tries after a yield outlast the second kind;
/// after the first, the file is truncated, so that at least its content does not stay.
constexpr int kRemovalAttempts = 3;

vyr::result_t GetSystemTempPath(vyr::u16string_t& path)
{
    return vyr::text::ConvertUtf8ToUtf16(os::TemporaryDirectory(), path);
}

// With no environment service, or when the expansion fails, the system's temporary folder is the
// answer and the call still succeeds.
vyr::result_t ExpandPath(vyr::IServiceLocator* locator, const char16_t* text, vyr::u16string_t& path)
{
    const auto environment = vyr::GetOptionalInterface<vyr::IEnvironment>(locator);
    if (environment && vyr::SUCCEEDED(environment->ExpandEnvironmentString(text, path)))
        return vyr::sOK;
    return GetSystemTempPath(path);
}

vyr::result_t GetProductTempPath(vyr::ITracer* tracer, vyr::IServiceLocator* locator, const char16_t* variable,
                                 vyr::u16string_t& path)
{
    VYR_RETURN_IF_FAILED(tracer, ExpandPath(locator, variable, path),
                         "Failed to expand '" << variable << "' variable.");
    // An unknown variable can come back as it was written, for instance as "%Temp%", which must
    // not be used as a folder name. A real folder with a percent sign in its path is refused as
    // well.
    if (path.view().find(u'%') != std::u16string_view::npos)
        VYR_RETURN(tracer, vyr::errUnspecified, "Variable '" << variable << "' is not expanded.");
    return vyr::sOK;
}

vyr::result_t CreateUniqueFileName(std::u16string_view directory, std::u16string_view prefix,
                                   std::u16string_view extension, vyr::u16string_t& path)
{
    vyr::Guid guid{};
    VYR_PASS_IF_FAILED(vyr::GenerateGuid(guid));

    // Directory "/tmp", prefix "ioc" and extension "exe" give "/tmp/ioc", the GUID and ".exe". A
    // directory that ends in a slash gets no second one, and an empty directory leaves a bare file
    // name. The extension is expected without its dot.
    path = directory;
    if (!directory.empty() && directory.back() != u'/')
        path.push_back(u'/');
    path.append(prefix);
    path.append(vyr::GuidToString(guid));
    if (!extension.empty())
    {
        path.push_back(u'.');
        path.append(extension);
    }
    return vyr::sOK;
}

} // namespace

vyr::result_t FindTempDirectory(vyr::ITracer* tracer, vyr::IServiceLocator* locator, vyr::u16string_t& path)
{
    if (vyr::SUCCEEDED(GetProductTempPath(tracer, locator, u"%TempIODirectory%", path)))
        return vyr::sOK;
    VYR_TRACE_WARNING(tracer, "Warning: unable to get %TempIODirectory% variable, falling back to %Temp%");
    if (vyr::SUCCEEDED(GetProductTempPath(tracer, locator, u"%Temp%", path)))
        return vyr::sOK;
    VYR_TRACE_WARNING(tracer, "Warning: unable to get %Temp% variable, falling back to system temp folder");
    return GetSystemTempPath(path);
}

TempFileHolder::~TempFileHolder()
{
    // The flag is set only by a successful CreateTempFile, so a holder that never made a file
    // removes nothing.
    if (!deleteExplicitly_)
        return;
    // Destructors are noexcept by default, so an exception that escaped from here would end the
    // process.
    try
    {
        // Closes only a handle that the holder still has. Whoever moved it out through GetFile
        // must let go of it before the holder is destroyed.
        file_.Close();
        if (!Remove())
            Truncate();
    }
    catch (...)
    {
        vyr::ManageException(tracer_, VYR_TRACE_LABEL);
    }
}

vyr::result_t TempFileHolder::CreateTempFile(std::u16string_view directory, std::u16string_view prefix,
                                             std::u16string_view extension, bool deleteExplicitly)
{
    VYR_TRACE_INFO(tracer_, "Create temporary file: attempt create file ...");
    for (int attempt = 0; attempt < kCreationAttempts; ++attempt)
    {
        VYR_TRACE_INFO(tracer_, "Create temporary file: create unique file name.");
        vyr::u16string_t path;
        // Failing to build a name ends the call at once; only a failed creation is tried again,
        // with a new GUID each time.
        VYR_RETURN_IF_FAILED(tracer_, CreateUniqueFileName(directory, prefix, extension, path),
                             "Failed to create unique file name, tempDirectory='"
                                 << directory << "', fileNamePrefix='" << prefix << "', fileNameExtension='"
                                 << extension << "', attempt=" << attempt);

        VYR_TRACE_INFO(tracer_, "Create temporary file: try to create handle.");
        if (vyr::FAILED(FileIoCreator(tracer_).CreateTemporaryFile(path, deleteExplicitly, file_)))
            continue;
        // The path and the flag are stored only after the file exists, so a failed attempt never
        // makes the destructor remove a file that this holder did not create.
        path_ = std::move(path);
        deleteExplicitly_ = deleteExplicitly;
        VYR_TRACE_INFO(tracer_, "Create temporary file: success.");
        return vyr::sOK;
    }
    VYR_RETURN(tracer_, vyr::errMoreThan, "Failed to create temporary file in " << kCreationAttempts << " attempts.");
}

// True means that the file is gone, whether this call removed it or it was missing already. False
// makes the destructor truncate it.
bool TempFileHolder::Remove() const
{
    const vyr::result_t exists = vyr::IsExists(path_);
    // sFalse is a success code that says "no", so it needs its own comparison; FAILED would not
    // catch it.
    if (exists == vyr::sFalse)
    {
        VYR_TRACE_INFO(tracer_, "File does not exist: '" << path_ << "'");
        return true;
    }
    // Not knowing whether the file exists is no reason to give up: the error is traced and the
    // removal is tried anyway.
    if (vyr::FAILED(exists))
        VYR_TRACE_ERROR(tracer_, "result=" << vyr::FormatResult(exists) << ", message=Failed to check file existence '"
                                           << path_ << "'");

    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt)
    {
        const vyr::result_t removed = vyr::RemoveFile(path_);
        if (vyr::SUCCEEDED(removed))
        {
            VYR_TRACE_INFO(tracer_, "File '" << path_ << "' is removed.");
            return true;
        }
        if (attempt == 0)
            VYR_TRACE_INFO(tracer_, "Detected 'unable-to-delete-temp-file'-problem!");
        VYR_TRACE_ERROR(tracer_, "Failed to remove file " << path_ << ", error = " << vyr::FormatResult(removed));
        vyr::this_thread::yield();
    }
    return false;
}

/// A copy that cannot be removed shall at least not keep the file's content.
void TempFileHolder::Truncate() const
{
    // Opening with TruncateExisting is what empties the file; nothing is written. The unnamed
    // NativeFile is destroyed at the end of this statement.
    const vyr::result_t result = vyr::NativeFile().Open(path_, vyr::kReadSharingAll | vyr::FileAccess::Write,
                                                        vyr::CreateDisposition::TruncateExisting);
    if (vyr::SUCCEEDED(result))
        VYR_TRACE_INFO(tracer_, "File '" << path_ << "' is truncated.");
    else
        VYR_TRACE_ERROR(tracer_, "Failed to truncate file " << path_ << ", error = " << vyr::FormatResult(result));
}

} // namespace filesystem_services::authenticode
