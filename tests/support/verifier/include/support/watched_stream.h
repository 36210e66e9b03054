// A stream in memory whose reads a test can count or fail.
#pragma once

#include <host/streams.h>
#include <support/files.h>
#include <support/forwarding_stream.h>

#include <functional>

namespace test {

/// Shows every read to `onRead`, whose failure becomes the read's.
class WatchedStream : public ForwardingStream
{
public:
    using Watcher = std::function<vyr::result_t(std::uint64_t position, std::uint32_t size)>;

    // Moving a vector leaves its bytes where the stream has found them.
    WatchedStream(Bytes bytes, Watcher onRead)
        : ForwardingStream(host::OpenMemory(bytes)), bytes_(std::move(bytes)), onRead_(std::move(onRead))
    {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        const vyr::result_t result = onRead_(Position(), size);
        return vyr::FAILED(result) ? result : ForwardingStream::Read(buffer, size, count);
    }

private:
    Bytes bytes_;
    Watcher onRead_;
};

} // namespace test
