/*
 * Lets minizip read an IStreamReader through a table of C callbacks that carry the ZipIo object as
 * their opaque pointer. Reads and seeks share one 64-bit position, which stays as it is from one
 * Call to the next. An exception from the reader is stored and turned into the callback's error
 * value, and Call throws it again once minizip has returned. Call has to set the reader before a
 * callback reads.
 */
#include "format_processors/zip/zip_io.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

constexpr vyr::result_t kSeekFailed = -1;

ZipIo& Self(voidpf opaque) noexcept
{
    return *static_cast<ZipIo*>(opaque);
}

} // namespace

zlib_filefunc64_def ZipIo::GetFileFunctions() noexcept
{
    // The handle that minizip gets is the object itself, which is not null and so counts as
    // opened. The table holds `this`, so the object must outlive the minizip handle.
    return {
        .zopen64_file = [](voidpf opaque, const void*, int) { return opaque; },
        .zread_file = [](voidpf opaque, voidpf, void* buffer,
                         uLong size) { return Self(opaque).ReadFile(buffer, size); },
        .zwrite_file = [](voidpf, voidpf, const void*, uLong) { return uLong{0}; },
        .ztell64_file = [](voidpf opaque, voidpf) -> ZPOS64_T { return Self(opaque).TellFile(); },
        .zseek64_file = [](voidpf opaque, voidpf, ZPOS64_T offset,
                           int origin) { return Self(opaque).SeekFile(offset, origin); },
        .zclose_file = [](voidpf, voidpf) { return 0; },
        .zerror_file = [](voidpf opaque, voidpf) { return Self(opaque).TestErrorFile(); },
        .opaque = this,
    };
}

uLong ZipIo::ReadFile(void* buffer, uLong size) noexcept
try
{
    // Minizip reads a central header a byte at a time, so the way without a failure is kept short.
    if (pendingException_.HasStoredException())
        return RefuseRead();
    // Later reads of the same Call leave the value alone; Call resets it before the next one.
    if (!firstRead_)
        firstRead_ = currentPos_;
    // The reader takes a 32-bit count where uLong may have 64 bits, so a larger request comes back
    // short.
    std::uint64_t wanted = std::min<std::uint64_t>(size, UINT32_MAX);
    // The reader stops at its stream's end by itself, so only an end set by EndStreamAt bounds the read here.
    if (end_ != UINT64_MAX)
        wanted = std::min(wanted, currentPos_ < end_ ? end_ - currentPos_ : 0);
    const std::uint32_t count = reader_->Read(currentPos_, buffer, static_cast<std::uint32_t>(wanted));
    // Tested before the position moves, so a sum that does not fit in 64 bits leaves it where it
    // was.
    if (!vyr::CheckedAdd(currentPos_, count))
        return RefuseOverflow(count);
    currentPos_ += count;
    return count;
}
catch (...)
{
    pendingException_.StoreCurrentException();
    return 0;
}

uLong ZipIo::RefuseRead() const
{
    VYR_TRACE_RETURN(tracer_, vyr::sOK);
    return 0;
}

uLong ZipIo::RefuseOverflow(std::uint32_t count) const
{
    VYR_TRACE_RETURN(tracer_, vyr::sOK, "Overflow! m_currentPos=" << currentPos_ << ", readBytes=" << count << ".");
    return 0;
}

long ZipIo::SeekFile(std::uint64_t offset, int origin) noexcept
try
{
    if (pendingException_.HasStoredException())
        VYR_RETURN(tracer_, kSeekFailed);

    switch (origin)
    {
    case ZLIB_FILEFUNC_SEEK_SET:
        currentPos_ = offset;
        return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
        return SeekFrom(currentPos_, offset, "Current");
    case ZLIB_FILEFUNC_SEEK_END:
        return SeekFrom(StreamEnd(), offset, "End");
    default:
        VYR_TRACE_ERROR(tracer_, "unknown minizip origin: " << origin);
        return kSeekFailed;
    }
}
catch (...)
{
    pendingException_.StoreCurrentException();
    return kSeekFailed;
}

/// The offset is a signed number in an unsigned type.
long ZipIo::SeekFrom(std::uint64_t base, std::uint64_t offset, const char* originName)
{
    const std::uint64_t target = base + offset;
    const bool backwards = static_cast<std::int64_t>(offset) < 0;
    // The sum wraps around, so its direction must fit the sign. From 100, an offset of -10 gives
    // 90, which is lower, as it should be. From 5, the same offset wraps to a huge target, which
    // is not lower, and the seek fails with the position unchanged.
    if (backwards != (target < base))
        VYR_RETURN(tracer_, kSeekFailed,
                   "invalid arguments for Seek. Origin: " << originName << ", offset: " << offset);
    currentPos_ = target;
    return 0;
}

std::uint64_t ZipIo::TellFile() const noexcept
{
    if (!pendingException_.HasStoredException())
        return currentPos_;
    VYR_TRACE_ERROR(tracer_, "Pending exception is stored, so return error ZPOS64_T(-1)");
    return UINT64_MAX;
}

std::uint64_t ZipIo::StreamEnd() const
{
    // With 1000 bytes in the stream and an end set at 900, a seek of -22 from the end gives 878.
    return std::min(reader_->GetSize(), end_);
}

int ZipIo::TestErrorFile() const noexcept
{
    if (pendingException_.HasStoredException())
        VYR_RETURN(tracer_, vyr::sFalse);
    return 0;
}

} // namespace filesystem_services::authenticode
