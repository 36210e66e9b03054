#include <os/file.h>

#include "failure.h"
#include "file_status.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kEveryone = kOwnerOnly | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

int AccessFlags(Access access) noexcept
{
    if (access == Access::Read)
        return O_RDONLY;
    return access == Access::Write ? O_WRONLY : O_RDWR;
}

int CreationFlags(Creation creation) noexcept
{
    switch (creation)
    {
    case Creation::OpenOrCreate:
        return O_CREAT;
    case Creation::CreateNew:
        return O_CREAT | O_EXCL;
    case Creation::CreateOrTruncate:
        return O_CREAT | O_TRUNC;
    case Creation::TruncateExisting:
        return O_TRUNC;
    case Creation::OpenExisting:
        break;
    }
    return 0;
}

Error Check(int status) noexcept
{
    return status == 0 ? Error::None : FailFromErrno();
}

} // namespace

File& File::operator=(File&& other) noexcept
{
    File(std::move(other)).Swap(*this);
    return *this;
}

void File::Swap(File& other) noexcept
{
    std::swap(descriptor_, other.descriptor_);
    removeOnClose_.swap(other.removeOnClose_);
}

Error File::Open(const std::string& path, const OpenOptions& options)
{
    Close();
    if (HasNul(path))
        return Fail(Error::InvalidName);

    // Copied before the file exists, so that running out of memory cannot leave the file behind.
    std::string removeOnClose = options.removeOnClose ? path : std::string();

    // O_NONBLOCK keeps the opening of a FIFO from waiting for its other end; a regular file ignores it.
    const int flags = AccessFlags(options.access) | CreationFlags(options.creation) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    descriptor_ = TEMP_FAILURE_RETRY(open(path.c_str(), flags, options.ownerOnly ? kOwnerOnly : kEveryone));
    if (!IsOpen())
        return FailFromErrno(path);

    struct stat status = {};
    if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))
    {
        Close();
        return Fail(Error::AccessDenied);
    }

    if (options.sequential)
        posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
    removeOnClose_ = std::move(removeOnClose);
    return Error::None;
}

Error File::Close() noexcept
{
    if (!IsOpen())
        return Error::None;

    if (!removeOnClose_.empty())
        unlink(removeOnClose_.c_str());
    removeOnClose_.clear();
    return Check(close(std::exchange(descriptor_, kClosed)));
}

Error File::Read(void* buffer, size_t size, size_t& count) noexcept
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t piece = TEMP_FAILURE_RETRY(read(descriptor_, static_cast<char*>(buffer) + done, size - done));
        if (piece < 0)
            return FailFromErrno();
        if (piece == 0)
            break;
        done += static_cast<size_t>(piece);
    }
    count = done;
    return Error::None;
}

Error File::Write(const void* buffer, size_t size) noexcept
{
    for (const char* next = static_cast<const char*>(buffer); size != 0;)
    {
        const ssize_t piece = TEMP_FAILURE_RETRY(write(descriptor_, next, size));
        if (piece <= 0)
            return piece < 0 ? FailFromErrno() : Fail(Error::DiskFull);
        next += piece;
        size -= static_cast<size_t>(piece);
    }
    return Error::None;
}

Error File::Seek(Origin origin, int64_t offset, uint64_t& position) noexcept
{
    const int whence = origin == Origin::Begin ? SEEK_SET : (origin == Origin::Current ? SEEK_CUR : SEEK_END);
    const off_t reached = lseek(descriptor_, offset, whence);
    if (reached < 0)
        return errno == EINVAL && offset < 0 ? Fail(Error::NegativeSeek) : FailFromErrno();
    position = static_cast<uint64_t>(reached);
    return Error::None;
}

Error File::GetSize(uint64_t& size) const noexcept
{
    struct stat status = {};
    if (fstat(descriptor_, &status) != 0)
        return FailFromErrno();
    size = static_cast<uint64_t>(status.st_size);
    return Error::None;
}

Error File::SetSize(uint64_t size) noexcept
{
    return Check(TEMP_FAILURE_RETRY(ftruncate(descriptor_, static_cast<off_t>(size))));
}

Error File::Flush() noexcept
{
    return Check(TEMP_FAILURE_RETRY(fsync(descriptor_)));
}

Error File::Identify(FileIdentity& identity) const noexcept
{
    struct stat status = {};
    if (fstat(descriptor_, &status) != 0)
        return FailFromErrno();
    identity = {status.st_dev, status.st_ino};
    return Error::None;
}

Error File::Inspect(FileInfo& info) const noexcept
{
    struct stat status = {};
    if (fstat(descriptor_, &status) != 0)
        return FailFromErrno();
    info = ToFileInfo(status);
    return Error::None;
}

Error File::FindName(std::string& name) const
{
    // proc(5): the link of an open descriptor names its file as the kernel reached it.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor_);
    std::string found(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), found.data(), found.size());
    if (length < 0)
        return FailFromErrno();
    if (static_cast<size_t>(length) == found.size() || found.front() != '/')
        return Fail(Error::InvalidName);
    found.resize(static_cast<size_t>(length));
    name = std::move(found);
    return Error::None;
}

FileView::FileView(FileView&& other) noexcept
    : pages_(std::exchange(other.pages_, {})), skipped_(std::exchange(other.skipped_, 0))
{}

FileView& FileView::operator=(FileView&& other) noexcept
{
    std::swap(pages_, other.pages_);
    std::swap(skipped_, other.skipped_);
    other.Unmap();
    return *this;
}

Error FileView::Map(const File& file, Access access, uint64_t offset, size_t size) noexcept
{
    Unmap();

    // Touching a mapped page beyond the end of the file would kill the process.
    uint64_t fileSize = 0;
    if (const Error error = file.GetSize(fileSize); error != Error::None)
        return error;
    if (size == 0 || offset > fileSize || size > fileSize - offset)
        return Fail(Error::InvalidArgument);

    const size_t skipped = offset % static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const int protection = access == Access::Read ? PROT_READ : PROT_READ | PROT_WRITE;
    void* pages =
        mmap(nullptr, skipped + size, protection, MAP_SHARED, file.descriptor_, static_cast<off_t>(offset - skipped));
    if (pages == MAP_FAILED)
        return FailFromErrno();

    pages_ = {static_cast<uint8_t*>(pages), skipped + size};
    skipped_ = skipped;
    return Error::None;
}

void FileView::Unmap() noexcept
{
    if (!pages_.empty())
        munmap(pages_.data(), pages_.size());
    pages_ = {};
    skipped_ = 0;
}

Error FileView::Flush() noexcept
{
    return pages_.empty() ? Error::None : Check(msync(pages_.data(), pages_.size(), MS_SYNC));
}

} // namespace os
