// The entries of one directory, and a depth-first walk over a tree of them. Both go in the order of the names.
#pragma once

#include <os/filesystem.h>
#include <set>
#include <vyr/result.h>
#include <vyr/string.h>

namespace vyr {

/// A link is a reparse point and nothing else, whatever it leads to.
class FileAttributes
{
public:
    explicit FileAttributes(os::FileKind kind) noexcept : kind_(kind) {}

    bool IsRegularFile() const noexcept { return kind_ == os::FileKind::Regular; }
    bool IsDirectory() const noexcept { return kind_ == os::FileKind::Directory; }
    bool IsReparsePoint() const noexcept { return kind_ == os::FileKind::Link; }

private:
    os::FileKind kind_;
};

/// Stands on one entry at a time; "." and ".." are none.
class FileFinder
{
public:
    /// Stands on the first entry afterwards, unless the directory is empty.
    result_t Open(u16string_view directory);
    /// sFalse when there is no further entry.
    result_t Next() noexcept;
    bool HasEntry() const noexcept { return position_ < entries_.size(); }

    // These need an entry.
    FileAttributes GetAttributes() const { return FileAttributes(entries_.at(position_).kind); }
    u16string_t GetName() const;
    /// The directory's path with the name appended.
    u16string_t GetPath() const;

private:
    friend class DirectoryWalker;

    result_t OpenNative(std::string directory);
    std::string GetNativePath() const;

    std::string directory_;
    os::FileIdentity identity_;
    std::vector<os::DirectoryEntry> entries_;
    std::size_t position_ = 0;
};

///     for (walker.Open(root); const FileFinder* entry = walker.Current(); walker.Advance())
///
/// Enters every directory once, also behind a link, and presents all other entries. A directory that cannot be read, or
/// that the walk has entered already, is presented and not entered: links that lead back, or twice to one place, would
/// otherwise make the walk endless or double it at every level.
class DirectoryWalker
{
public:
    /// Fails only when the start directory cannot be read.
    result_t Open(u16string_view directory);
    /// The same, but a link to a directory above the start is not entered either.
    result_t OpenAvoidingAncestors(u16string_view directory);
    /// Null when the walk is finished.
    const FileFinder* Current() const noexcept { return stack_.empty() ? nullptr : &stack_.back(); }
    /// sFalse when the walk is finished.
    result_t Advance();
    /// Empty when the walk is finished.
    u16string_t GetCurrentDirectoryPath() const;
    void Clear() noexcept { stack_.clear(); }

private:
    result_t Start(u16string_view directory);
    bool Descend();
    void MoveToPresentedEntry();

    std::vector<FileFinder> stack_;
    /// Those on the stack and those left behind, and those that are not to be entered at all.
    std::set<os::FileIdentity> entered_;
};

} // namespace vyr
