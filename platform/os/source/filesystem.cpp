/*
 * Inspects, lists, reads, creates, renames and removes files by name through POSIX calls, turning
 * errno into an Error. A C string ends at its first NUL, so the functions that pass a name
 * straight to such a call refuse one that holds a NUL, or they would act on a shorter name. Out
 * parameters are written only once nothing more can fail, so an error leaves the caller's value as
 * it was. Change times and the change clock both count nanoseconds from the Unix epoch and can be
 * compared directly.
 */
#include <os/filesystem.h>

#include <os/file.h>
#include <os/process.h>

#include "failure.h"
#include "file_status.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace os {

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
/// FAT keeps times to 2 s, the coarsest of the file systems that Linux writes; a tick of the coarse clock is shorter.
constexpr uint64_t kCoarsestChangeTimeTick = 2 * kNanosecondsPerSecond;

FileKind KindOf(mode_t mode) noexcept
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    return S_ISLNK(mode) ? FileKind::Link : FileKind::Other;
}

FileKind KindOf(DIR* directory, const dirent& entry) noexcept
{
    // DTTOIF moves the type into the format bits of a mode, so DT_DIR, 4, becomes 0x4000, which is
    // S_IFDIR. Some file systems give no type, and only their entries cost a further call.
    if (entry.d_type != DT_UNKNOWN)
        return KindOf(DTTOIF(entry.d_type));

    struct stat status = {};
    // Looked up from the open directory, not the working one. A link is not followed, so it is a
    // Link here as it is by d_type; an entry removed since it was read counts as Other.
    const bool known = fstatat(dirfd(directory), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    return known ? KindOf(status.st_mode) : FileKind::Other;
}

bool IsDirectory(const std::string& path)
{
    FileInfo info;
    return Inspect(path, info) == Error::None && info.kind == FileKind::Directory;
}

} // namespace

FileInfo ToFileInfo(const struct stat& status) noexcept
{
    // The change time is st_ctim, which a program cannot set at will as it can the modification
    // time.
    return {.kind = KindOf(status.st_mode),
            .identity = {status.st_dev, status.st_ino},
            .size = static_cast<uint64_t>(status.st_size),
            .changeTime = static_cast<uint64_t>(status.st_ctim.tv_sec) * kNanosecondsPerSecond +
                          static_cast<uint64_t>(status.st_ctim.tv_nsec)};
}

uint64_t ChangeClockNanoseconds() noexcept
{
    timespec now = {};
    // File stamps usually come from this coarse clock. A finer one may run ahead of it, so that a
    // change made after the reading could bear an earlier time.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

// With `since` at 9 s, a change time of 7 s passes, as any later change is stamped 8 s or more.
// One of 8 s fails: a change at 9.5 s may be stamped 8 s again. The first test keeps the
// subtraction from wrapping below zero, which would let nearly every time pass.
bool ChangeTimeTellsLaterChanges(const FileInfo& info, uint64_t since) noexcept
{
    // A change time after `since`, which a clock set back can give, tells nothing either.
    return since >= kCoarsestChangeTimeTick && info.changeTime <= since - kCoarsestChangeTimeTick;
}

Error Inspect(const std::string& path, FileInfo& info, Links links)
{
    if (HasNul(path))
        return Fail(Error::InvalidName);

    struct stat status = {};
    if (fstatat(AT_FDCWD, path.c_str(), &status, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return FailFromErrno(path);

    info = ToFileInfo(status);
    return Error::None;
}

// A failed query also gives false, so false does not prove that the file system can be written.
bool IsOnReadOnlyFileSystem(const std::string& path) noexcept
{
    struct statvfs status = {};
    return !HasNul(path) && statvfs(path.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

Error ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    if (HasNul(path))
        return Fail(Error::InvalidName);

    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path.c_str()), closedir);
    if (!directory)
        return errno == ENOENT ? Fail(Error::PathNotFound) : FailFromErrno();

    std::vector<DirectoryEntry> found;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call because the loop's body may leave it set.
    for (errno = 0; const dirent* entry = readdir(directory.get()); errno = 0)
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            found.push_back({std::string(name), KindOf(directory.get(), *entry)});
    }
    if (errno != 0)
        return FailFromErrno();

    // The system lists entries in no set order. Names compare by byte, so "B" comes before "a".
    std::sort(found.begin(), found.end(), [](const auto& left, const auto& right) { return left.name < right.name; });
    entries = std::move(found);
    return Error::None;
}

Error ReadWholeFile(const std::string& path, std::vector<uint8_t>& content)
{
    File file;
    uint64_t size = 0;
    if (const Error error = file.Open(path); error != Error::None)
        return error;
    if (const Error error = file.GetSize(size); error != Error::None)
        return error;

    std::vector<uint8_t> bytes(size);
    size_t count = 0;
    if (const Error error = file.Read(bytes.data(), bytes.size(), count); error != Error::None)
        return error;
    // The file may have shrunk since its size was taken: with a size of 100 and a count of 60, the
    // 40 unread zero bytes are dropped.
    bytes.resize(count);
    content = std::move(bytes);
    return Error::None;
}

Error MakeDirectories(const std::string& path)
{
    if (HasNul(path))
        return Fail(Error::InvalidName);

    // Makes each prefix in turn: "/x/y" gives "/x", then "/x/y". The search starts one past the
    // last slash, which also skips a leading one; the final round finds none and takes the whole
    // path.
    for (size_t end = 0; end != std::string::npos;)
    {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
        if (mkdir(part.c_str(), S_IRWXU | S_IRWXG | S_IRWXO) == 0)
            continue;
        // Kept before IsDirectory, whose own calls may change errno. Whatever mkdir reported, a
        // directory that is there is good enough, even one that another process has just made.
        const Error error = FailFromErrno();
        if (!IsDirectory(part))
            return Fail(error);
    }
    return Error::None;
}

Error RemoveFile(const std::string& path)
{
    if (HasNul(path))
        return Fail(Error::InvalidName);
    return unlink(path.c_str()) == 0 ? Error::None : FailFromErrno(path);
}

Error RenameFile(const std::string& from, const std::string& to)
{
    if (HasNul(from) || HasNul(to))
        return Fail(Error::InvalidName);
    // An existing file at `to` is replaced in one step; a move to another file system fails.
    return std::rename(from.c_str(), to.c_str()) == 0 ? Error::None : FailFromErrno(to);
}

Error MakeAbsolute(const std::string& path, std::string& absolute)
{
    if (path.starts_with('/'))
    {
        absolute = path;
        return Error::None;
    }

    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer)))
        return FailFromErrno();
    const std::string current = buffer;
    // Joins text only, so "..", "." and links stay as they are. In "/srv", "a" becomes "/srv/a";
    // in "/", it becomes "/a", without a doubled slash.
    absolute = current + (current.ends_with('/') ? "" : "/") + path;
    return Error::None;
}

std::string TemporaryDirectory()
{
    // An empty TMPDIR counts as unset. Either way the result ends in a slash, so a file name can
    // be appended to it.
    const std::string path = GetVariable("TMPDIR").value_or("");
    if (path.empty())
        return "/tmp/";
    return path.ends_with('/') ? path : path + '/';
}

} // namespace os
