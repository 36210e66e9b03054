// The base of the streams with which tests count, shorten or fail what the module reads.
#pragma once

#include <vyr/implements.h>
#include <vyr/io.h>

namespace test {

/// Reads another stream and refuses every change.
class ForwardingStream : public vyr::Implements<vyr::IIO>
{
public:
    explicit ForwardingStream(vyr::intrusive_ptr<vyr::IIO> stream) : stream_(std::move(stream)) {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return stream_->Read(buffer, size, count);
    }
    vyr::result_t Seek(vyr::SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        return stream_->Seek(origin, offset, position);
    }
    vyr::result_t GetPosition(std::uint64_t* position) override { return stream_->GetPosition(position); }
    vyr::result_t GetSize(std::uint64_t* size) override { return stream_->GetSize(size); }

    vyr::result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return vyr::errNotSupported; }
    vyr::result_t SetSize(std::uint64_t) override { return vyr::errNotSupported; }
    vyr::result_t Flush() override { return vyr::errNotSupported; }

protected:
    /// Works also where a derived stream withholds its position from the module.
    std::uint64_t Position() const
    {
        std::uint64_t position = 0;
        stream_->GetPosition(&position);
        return position;
    }

private:
    vyr::intrusive_ptr<vyr::IIO> stream_;
};

} // namespace test
