// Names in the file system. Paths are UTF-8 and only '/' separates.
#pragma once

#include <os/error.h>

#include <string>
#include <vector>

namespace os {

enum class FileKind
{
    Regular,
    Directory,
    Link,
    Other,
};

/// Equal for all the names of one file or directory.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;

    auto operator<=>(const FileIdentity&) const = default;
};

struct FileInfo
{
    FileKind kind = FileKind::Other;
    FileIdentity identity;
    uint64_t size = 0;
    uint64_t changeTime = 0; ///< Nanoseconds since 1970. Unlike the modification time, a user cannot set it back.
};

enum class Links
{
    Follow,
    Keep,
};

struct DirectoryEntry
{
    std::string name;
    FileKind kind = FileKind::Other;
};

Error Inspect(const std::string& path, FileInfo& info, Links links = Links::Follow);
/// Whether the file system that holds the path is mounted read-only, where writing is denied to every user alike;
/// false when that cannot be told.
bool IsOnReadOnlyFileSystem(const std::string& path) noexcept;

/// Nanoseconds since 1970 by the clock that the kernel stamps the change times of files by.
uint64_t ChangeClockNanoseconds() noexcept;
/// Whether a change made to the file from `since` (by ChangeClockNanoseconds) on by a write, a truncation or any other
/// call on the file gives it another change time than `info` holds, so that what was read of it from then on may be
/// kept for as long as the change time stays. The kernel stamps a change by a coarse clock, kept at the file system's
/// granularity, so a write in the same tick as the last change leaves the change time as it was. As git does with a
/// racy index entry, only a change time older than `since` by more than the coarsest tick is taken to tell.
/// A write through a shared mapping is stamped only when it makes a page of the mapping writable, which its first write
/// after the page was written back does: one to a page that it has made dirty already leaves the change time as it
/// was until the page is written back (msync, fsync or the kernel's writeback) and written again. A process that keeps
/// a page of the file dirty in a writable mapping can therefore change it unseen; only one that may write the file can.
bool ChangeTimeTellsLaterChanges(const FileInfo& info, uint64_t since) noexcept;
/// Without "." and "..", sorted by name so that results repeat.
Error ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);
Error ReadWholeFile(const std::string& path, std::vector<uint8_t>& content);

/// Also makes the missing parents; a directory that exists is no failure.
Error MakeDirectories(const std::string& path);
Error RemoveFile(const std::string& path);
/// Replaces `to` in one step: a reader finds the old file or the new one, whole.
Error RenameFile(const std::string& from, const std::string& to);

/// Puts the current directory before a relative path.
Error MakeAbsolute(const std::string& path, std::string& absolute);
/// $TMPDIR or /tmp, ending in '/'.
std::string TemporaryDirectory();

} // namespace os
