// Files of the operating system, opened by path and used directly or as streams.
#pragma once

#include <os/file.h>
#include <vyr/flags.h>
#include <vyr/io.h>

namespace vyr {

/// The sharing bits have no effect on this platform, which locks no file against other users.
enum class FileAccess : std::uint32_t
{
    Read = 0x1,
    Write = 0x2,
    Execute = 0x4,
    Delete = 0x8,
    ShareRead = 0x10000,
    ShareWrite = 0x20000,
    ShareDelete = 0x40000,
};
VYR_DECLARE_FLAGS(AccessMode, FileAccess);

inline constexpr AccessMode kReadSharingAll =
    FileAccess::Read | FileAccess::ShareRead | FileAccess::ShareWrite | FileAccess::ShareDelete;

enum class CreateDisposition : std::uint32_t
{
    CreateAlways = 1,
    CreateNew = 2,
    OpenAlways = 3,
    OpenExisting = 4,
    TruncateExisting = 5,
};

/// Attributes and hints; only SequentialScan has an effect on this platform.
enum class FileFlag : std::uint32_t
{
    ReadOnly = 0x1,
    Archive = 0x2,
    Hidden = 0x4,
    System = 0x8,
    NoBuffering = 0x10000,
    RandomAccess = 0x20000,
    SequentialScan = 0x40000,
    BackupSemantics = 0x80000,
};
VYR_DECLARE_FLAGS(FileFlags, FileFlag);

/// sOK for Error::None.
result_t ResultFromOsError(os::Error error) noexcept;

/// The path as the system takes it. errInvalidPathName for one that is not well-formed text or holds a NUL.
result_t ToNativePath(u16string_view path, std::string& nativePath);

/// Owns one open file. The outputs are written only on success.
class NativeFile
{
public:
    /// Both close the file that was held.
    result_t Create(u16string_view path, const os::OpenOptions& options);
    result_t Open(u16string_view path, AccessMode access, CreateDisposition disposition, FileFlags flags = {});
    result_t Close() noexcept;
    bool is_valid() const noexcept { return file_.IsOpen(); }
    os::File& Handle() noexcept { return file_; }

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) noexcept;
    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) noexcept;
    /// `position` may be null.
    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) noexcept;
    result_t GetPosition(std::uint64_t* position) noexcept;
    result_t GetSize(std::uint64_t* size) const noexcept;
    /// Leaves the position alone.
    result_t SetSize(std::uint64_t size) noexcept;
    result_t Flush() noexcept;

private:
    os::File file_;
};

/// The stream does not offer IFileDescriptor.
intrusive_ptr<IIO> CreateNativeFileIo(NativeFile file);
result_t CreateFileIo(u16string_view path, AccessMode access, CreateDisposition disposition, FileFlags flags, IIO** io);

/// sOK or sFalse; a failure when it cannot be told.
result_t IsExists(u16string_view path);
result_t RemoveFile(u16string_view path);

} // namespace vyr
