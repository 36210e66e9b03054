// A stream in memory that offers no more than a sequential reader may count on.
#pragma once

#include <support/forwarding_stream.h>
#include <vyr/exception.h>
#include <vyr/memory_io.h>

#include <algorithm>

namespace test {

/// Reads at most `step` bytes at a time, fails with `failure` from `failsAt` on, and tells neither size nor position.
/// The bytes must outlive it.
class AwkwardStream : public ForwardingStream
{
public:
    AwkwardStream(vyr::ByteRange bytes, std::uint32_t step, std::uint64_t failsAt = UINT64_MAX,
                  vyr::result_t failure = vyr::sOK)
        : ForwardingStream(Open(bytes)), step_(step), failsAt_(failsAt), failure_(failure)
    {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return Position() >= failsAt_ ? failure_ : ForwardingStream::Read(buffer, std::min(size, step_), count);
    }
    vyr::result_t GetPosition(std::uint64_t*) override { return vyr::errNotSupported; }
    vyr::result_t GetSize(std::uint64_t*) override { return vyr::errNotSupported; }

private:
    static vyr::intrusive_ptr<vyr::IIO> Open(vyr::ByteRange bytes)
    {
        vyr::intrusive_ptr<vyr::IIO> stream;
        VYR_CHECK_RESULT(vyr::memory_io::CreateReadOnlyMemoryIo(bytes, stream.put()));
        return stream;
    }

    std::uint32_t step_;
    std::uint64_t failsAt_;
    vyr::result_t failure_;
};

} // namespace test
