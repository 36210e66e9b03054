// The readers of a file under verification: over a stream, over memory, and with a window over another reader.
#pragma once

#include "stream_reading.h"

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/range.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace vyr {
struct IIO;
}

namespace filesystem_services {

/// Takes the stream's size once, and throws when it cannot. Queries for other interfaces go on to the stream.
vyr::intrusive_ptr<IStreamReader> CreateStreamReader(vyr::intrusive_ptr<vyr::IIO> stream);

namespace authenticode {

/// What a reader that holds a window of its stream in memory gives besides reading: bytes where they lie there, so
/// that a search of many entries' data need not copy them first.
struct IStreamWindow : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5D83C16E;

    /// The `size` bytes from `position`, loaded into the window if they are not there; fewer where the stream ends
    /// first. `size` is at most the size of the window that the reader was made with. Valid up to the next call.
    virtual vyr::ByteRange View(std::uint64_t position, std::uint32_t size) = 0;
};

/// Turns many small reads into one read of the source for each window, and answers IStreamWindow.
vyr::result_t CreateBufferedStreamReader(vyr::ITracer* tracer, IStreamReader* source,
                                         vyr::intrusive_ptr<IStreamReader>& reader, std::uint32_t windowSize);

} // namespace authenticode

namespace detail {

/// Lives on the stack, so references to it are not counted.
class MemoryStreamReader final : public IStreamReader
{
public:
    explicit MemoryStreamReader(vyr::ByteRange bytes) noexcept : bytes_(bytes) {}

    std::uint32_t AddRef() noexcept override { return 0; }
    std::uint32_t Release() noexcept override { return 0; }
    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override;

    std::uint64_t GetSize() override { return bytes_.size(); }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override;

private:
    vyr::ByteRange bytes_;
};

/// Spans of another reader's stream, one behind another, read as a stream of their own, as readers write a part of a
/// file out (an installer's stream lies in sectors anywhere in the file). Lives on the stack, so references to it are
/// not counted.
class SpanStreamReader final : public IStreamReader
{
public:
    /// `spans` lie within the source's stream, and outlive the reader.
    SpanStreamReader(IStreamReader& source, const vyr::vector_t<StreamSpan>& spans);

    std::uint32_t AddRef() noexcept override { return 0; }
    std::uint32_t Release() noexcept override { return 0; }
    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override;

    std::uint64_t GetSize() override { return size_; }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override;

    /// Where the byte at `position` of this stream lies in the source's.
    std::uint64_t SourceOffset(std::uint64_t position) const;

private:
    std::size_t SpanAt(std::uint64_t position) const;

    IStreamReader& source_;
    const vyr::vector_t<StreamSpan>& spans_;
    /// Where each span starts in this stream.
    vyr::vector_t<std::uint64_t> starts_;
    std::uint64_t size_ = 0;
};

} // namespace detail
} // namespace filesystem_services
