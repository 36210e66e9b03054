// A stream in memory whose reads a test can count or fail.
#pragma once

#include <host/streams.h>
#include <support/files.h>
#include <vyr/implements.h>

#include <functional>

namespace test {

/// Shows every read to `onRead`, whose failure becomes the read's.
class WatchedStream : public vyr::Implements<vyr::IIO>
{
public:
    using Watcher = std::function<vyr::result_t(std::uint64_t position, std::uint32_t size)>;

    WatchedStream(Bytes bytes, Watcher onRead) : bytes_(std::move(bytes)), onRead_(std::move(onRead)) {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        std::uint64_t position = 0;
        GetPosition(&position);
        const vyr::result_t result = onRead_(position, size);
        return vyr::FAILED(result) ? result : stream_->Read(buffer, size, count);
    }
    vyr::result_t Seek(vyr::SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        return stream_->Seek(origin, offset, position);
    }
    vyr::result_t GetPosition(std::uint64_t* position) override { return stream_->GetPosition(position); }
    vyr::result_t GetSize(std::uint64_t* size) override { return stream_->GetSize(size); }
    vyr::result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return vyr::errNotImplemented; }
    vyr::result_t SetSize(std::uint64_t) override { return vyr::errNotImplemented; }
    vyr::result_t Flush() override { return vyr::errNotImplemented; }

private:
    Bytes bytes_;
    Watcher onRead_;
    vyr::intrusive_ptr<vyr::IIO> stream_ = host::OpenMemory(bytes_);
};

} // namespace test
