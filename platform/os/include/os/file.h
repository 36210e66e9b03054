// An open regular file, and a part of one mapped into memory.
#pragma once

#include <os/error.h>
#include <os/filesystem.h>

#include <cstddef>
#include <span>
#include <string>

namespace os {

enum class Access
{
    Read,
    Write,
    ReadWrite,
};

enum class Creation
{
    OpenExisting,
    OpenOrCreate,
    CreateNew,
    CreateOrTruncate,
    TruncateExisting,
};

enum class Origin
{
    Begin,
    Current,
    End,
};

struct OpenOptions
{
    Access access = Access::Read;
    Creation creation = Creation::OpenExisting;
    bool ownerOnly = false;     ///< A file that is created can be read and written by its owner alone.
    bool removeOnClose = false; ///< The name stays usable until the file is closed.
    bool sequential = false;    ///< A hint for reading ahead.
};

class File
{
public:
    File() = default;
    File(File&& other) noexcept { Swap(other); }
    File& operator=(File&& other) noexcept;
    ~File() { Close(); }

    /// Closes what was open. Anything but a regular file is refused, so that a FIFO or a device cannot block.
    Error Open(const std::string& path, const OpenOptions& options = {});
    Error Close() noexcept;
    bool IsOpen() const noexcept { return descriptor_ != kClosed; }
    void Swap(File& other) noexcept;

    /// Reads fewer than `size` bytes only at the end of the file.
    Error Read(void* buffer, size_t size, size_t& count) noexcept;
    /// Writes everything or fails.
    Error Write(const void* buffer, size_t size) noexcept;
    Error Seek(Origin origin, int64_t offset, uint64_t& position) noexcept;
    Error GetSize(uint64_t& size) const noexcept;
    Error SetSize(uint64_t size) noexcept;
    /// Returns when the content is on the medium.
    Error Flush() noexcept;

    /// The same for every name of the file, whatever name it was opened by.
    Error Identify(FileIdentity& identity) const noexcept;
    /// What the file is now: its identity, size and the time of its last change.
    Error Inspect(FileInfo& info) const noexcept;
    /// The name by which the kernel finds the open file now, with no link in it: the name it was opened by, with
    /// every link on the way resolved as the kernel resolved it.
    Error FindName(std::string& name) const;

private:
    friend class FileView;
    static constexpr int kClosed = -1;

    int descriptor_ = kClosed;
    std::string removeOnClose_;
};

/// Stays valid after its file has been closed, removed or replaced by a rename.
class FileView
{
public:
    FileView() = default;
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    ~FileView() { Unmap(); }

    /// The range must be within the file and not empty: mapping never makes a file longer.
    Error Map(const File& file, Access access, uint64_t offset, size_t size) noexcept;
    void Unmap() noexcept;
    Error Flush() noexcept;
    std::span<uint8_t> Bytes() const noexcept { return pages_.subspan(skipped_); }

private:
    std::span<uint8_t> pages_;
    size_t skipped_ = 0;
};

} // namespace os
