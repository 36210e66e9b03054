// The file functions through which minizip reads a stream.
#pragma once

#include "pending_exception_helper.h"

#include <crypto/file_signature_verifier/stream_reader.h>

#include <minizip/ioapi.h>

#include <optional>

namespace filesystem_services::authenticode {

/// No exception crosses minizip: the first is stored, every hook fails from then on, and Call throws it again.
class ZipIo
{
public:
    explicit ZipIo(vyr::ITracer* tracer) : tracer_(tracer), pendingException_(tracer) {}
    ZipIo(const ZipIo&) = delete;
    ZipIo& operator=(const ZipIo&) = delete;

    zlib_filefunc64_def GetFileFunctions() noexcept;

    /// Runs a function of minizip, which reads through `reader` for as long as it runs.
    template <class Function>
    int Call(IStreamReader* reader, const Function& function)
    {
        reader_ = reader;
        firstRead_.reset();
        const int result = function();
        pendingException_.RethrowStoredException();
        return result;
    }

    /// Where the last call began to read.
    std::optional<std::uint64_t> GetFirstReadPosition() const noexcept { return firstRead_; }

    /// Minizip sees the stream end at `end` where the stream goes on further.
    void EndStreamAt(std::uint64_t end) noexcept { end_ = end; }

private:
    uLong ReadFile(void* buffer, uLong size) noexcept;
    [[gnu::noinline]] uLong RefuseRead() const;
    [[gnu::noinline]] uLong RefuseOverflow(std::uint32_t count) const;
    long SeekFile(std::uint64_t offset, int origin) noexcept;
    long SeekFrom(std::uint64_t base, std::uint64_t offset, const char* originName);
    std::uint64_t TellFile() const noexcept;
    std::uint64_t StreamEnd() const;
    int TestErrorFile() const noexcept;

    vyr::TracerHolder tracer_;
    IStreamReader* reader_ = nullptr;
    std::uint64_t currentPos_ = 0;
    std::uint64_t end_ = UINT64_MAX;
    std::optional<std::uint64_t> firstRead_;
    crypto::PendingExceptionHelper pendingException_;
};

} // namespace filesystem_services::authenticode
