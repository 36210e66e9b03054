/*
 * Gives random-access reading by absolute position over a stream, a block of memory, a list of
 * spans or another reader. A buffered reader is put on top of a source reader and serves small
 * reads from one window that it reloads on demand. Sizes are taken once, at construction, and
 * requests are cut to them, so a read at or past the end yields 0 bytes. Nothing here locks, and
 * reads move the stream position or the window, so calls on one reader must not overlap.
 */
#include "stream_readers.h"

#include <vyr/framework.h>
#include <vyr/io.h>
#include <vyr/object_holders.h>
#include <vyr/vector.h>

#include <algorithm>
#include <cstring>

namespace filesystem_services {
namespace {

/// How many of `size` bytes at `position` a stream of `streamSize` bytes holds.
std::uint32_t AvailableBytes(std::uint64_t streamSize, std::uint64_t position, std::uint32_t size) noexcept
{
    // Clamping the position first keeps the subtraction from wrapping. With a stream of 100 bytes,
    // 20 bytes at 90 give 10, and 20 bytes at 150 give 0. The result never exceeds `size`, so the
    // cast loses nothing.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, streamSize - std::min(position, streamSize)));
}

bool IsReaderInterface(vyr::iid_t iid) noexcept
{
    return iid == vyr::IObject::kIid || iid == IStreamReader::kIid;
}

/// Counts its own references, because its interface map is open: what it does not answer, its stream may.
class StreamReaderImpl final : public IStreamReader, private vyr::ModuleObjectCounter, private vyr::detail::ObjectBase
{
public:
    explicit StreamReaderImpl(vyr::intrusive_ptr<vyr::IIO> stream) : stream_(std::move(stream))
    {
        VYR_CHECK_RESULT(stream_->GetSize(&size_));
    }

    std::uint32_t AddRef() noexcept override { return references_.AddRef(); }

    std::uint32_t Release() noexcept override
    {
        const std::uint32_t remaining = references_.Release();
        if (remaining == 0)
            delete this;
        return remaining;
    }

    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override
    {
        // Interfaces other than the reader's own come from the stream, so a pointer obtained that
        // way is the stream's and not this object's.
        if (!IsReaderInterface(iid))
            return stream_->QueryInterface(iid, out);
        AddRef();
        *out = static_cast<IStreamReader*>(this);
        return vyr::sOK;
    }

    std::uint64_t GetSize() override { return size_; }

    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        VYR_CHECK_RESULT(stream_->Seek(vyr::SeekOrigin::Begin, static_cast<std::int64_t>(position), nullptr),
                         "failed seeking to position " << position);
        std::uint32_t count = 0;
        VYR_CHECK_RESULT(stream_->Read(buffer, size, &count),
                         "failed reading " << size << " bytes from position " << position);

        const std::uint32_t expected = AvailableBytes(size_, position, size);
        // Compares with the size taken at construction, so a file that changes length is noticed.
        // If 100 bytes were recorded and the file has grown, a read of 20 at 90 returns 20 where
        // 10 are expected, and throws.
        VYR_CHECK(count == expected,
                  "partial read from position " << position << ": " << count << " bytes were read out of " << expected);
        return count;
    }

private:
    vyr::intrusive_ptr<vyr::IIO> stream_;
    std::uint64_t size_ = 0;
    vyr::detail::RefCounter references_;
};

} // namespace

vyr::intrusive_ptr<IStreamReader> CreateStreamReader(vyr::intrusive_ptr<vyr::IIO> stream)
{
    return vyr::intrusive_ptr<IStreamReader>::attach(new StreamReaderImpl(std::move(stream)));
}

namespace authenticode {
namespace {

class BufferedStreamReader : public vyr::Implements<IStreamReader, IStreamWindow>
{
public:
    // `window_` is sized from `size_`, so the members must stay declared in this order. The window
    // is never larger than the stream: 4096 asked for over 10 bytes gives 10.
    BufferedStreamReader(IStreamReader* source, std::uint32_t windowSize)
        : source_(source), size_(source->GetSize()), window_(AvailableBytes(size_, 0, windowSize)), windowStart_(size_)
    {}

    std::uint64_t GetSize() override { return size_; }

    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        // Most reads are of a few bytes of the window that is loaded (minizip reads a central header a byte at a
        // time), and cost no more than the copy.
        if (size != 0 && Holds(position, size))
        {
            std::memcpy(buffer, window_.data() + (position - windowStart_), size);
            return size;
        }
        return ReadThroughWindows(position, buffer, size);
    }

    vyr::ByteRange View(std::uint64_t position, std::uint32_t size) override
    {
        const std::uint32_t available = AvailableBytes(size_, position, size);
        if (available == 0)
            return {};
        // A request no larger than the window fits after one Refill. With 1000 bytes and a window
        // of 400, 50 bytes at 900 load 600 to 999, and the view starts 300 bytes into the window.
        if (!Holds(position, available))
            Refill(position);
        const vyr::ByteRange held = vyr::ByteRange(window_).subspan(position - windowStart_);
        return held.first(std::min<std::size_t>(held.size(), available));
    }

private:
    bool Holds(std::uint64_t position, std::uint32_t size) const noexcept
    {
        // Each subtraction is guarded by the test before it, and no sum is formed that could
        // overflow. A window of 50 bytes at 100 holds 10 bytes at 140, but not 11.
        return windowStart_ < size_ && position >= windowStart_ && position - windowStart_ <= window_.size() &&
               size <= window_.size() - (position - windowStart_);
    }

    // Handles reads that the loaded window does not cover whole. With 1000 bytes, a window of 400
    // and nothing loaded, 500 bytes at 300 first load 300 to 699 and copy 400, then load 600 to
    // 999 and copy the 100 from 700.
    [[gnu::noinline]] std::uint32_t ReadThroughWindows(std::uint64_t position, void* buffer, std::uint32_t size)
    {
        const std::uint32_t total = AvailableBytes(size_, position, size);
        vyr::MutableByteRange target(static_cast<std::uint8_t*>(buffer), total);
        while (!target.empty())
        {
            // While no window is loaded, `windowStart_` equals `size_`, and a position with bytes
            // left is below that, so the first test also forces the first load.
            if (position < windowStart_ || position - windowStart_ >= window_.size())
                Refill(position);
            const vyr::ByteRange held = vyr::ByteRange(window_).subspan(position - windowStart_);
            const std::size_t count = std::min(held.size(), target.size());
            std::copy_n(held.begin(), count, target.take(count).begin());
            position += count;
        }
        return total;
    }

    void Refill(std::uint64_t position)
    {
        // A failed read may leave anything in the window, so it counts as not loaded until the read has succeeded.
        windowStart_ = size_;
        const auto capacity = static_cast<std::uint32_t>(window_.size());
        // Moves the start back near the end so that the window is always filled whole. `capacity`
        // is at most `size_`, so the difference cannot wrap.
        const std::uint64_t start = std::min(position, size_ - capacity);
        const std::uint32_t count = source_->Read(start, window_.data(), capacity);
        VYR_CHECK(count == capacity, "cannot read window in memory: " << count << " only from " << capacity);
        windowStart_ = start;
    }

    vyr::intrusive_ptr<IStreamReader> source_;
    std::uint64_t size_;
    vyr::WindowBytes window_;
    /// `size_` while no window is loaded.
    std::uint64_t windowStart_;
};

} // namespace

vyr::result_t CreateBufferedStreamReader(vyr::ITracer* tracer, IStreamReader* source,
                                         vyr::intrusive_ptr<IStreamReader>& reader, std::uint32_t windowSize)
try
{
    // An empty window would make the copy loop of a read run forever, as each Refill would load
    // nothing.
    if (windowSize == 0)
        VYR_RETURN(tracer, vyr::errInvalidArgument);
    // `reader` is assigned only once the object exists, so an exception from construction leaves
    // it as it was.
    reader = vyr::MakeObject<BufferedStreamReader>(source, windowSize);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

} // namespace authenticode

namespace detail {

namespace {

/// The interface map of a reader that lives on the stack.
vyr::result_t QueryStackReader(IStreamReader* reader, vyr::iid_t iid, void** out) noexcept
{
    // No reference is added, as the stack readers do not count them; the pointer is good only
    // while the reader lives.
    if (!IsReaderInterface(iid))
        return vyr::errInterfaceNotSupported;
    *out = reader;
    return vyr::sOK;
}

} // namespace

vyr::result_t MemoryStreamReader::QueryInterface(vyr::iid_t iid, void** out) noexcept
{
    return QueryStackReader(this, iid, out);
}

std::uint32_t MemoryStreamReader::Read(std::uint64_t position, void* buffer, std::uint32_t size)
{
    const std::uint32_t count = AvailableBytes(bytes_.size(), position, size);
    // With nothing to copy, the position may lie beyond the bytes, so no pointer is formed from
    // it.
    if (count != 0)
        std::memcpy(buffer, bytes_.offset(position), count);
    return count;
}

SpanStreamReader::SpanStreamReader(IStreamReader& source, const vyr::vector_t<StreamSpan>& spans)
    : source_(source), spans_(spans)
{
    // Spans are half-open. For 100 to 150 and 300 to 320 the starts are 0 and 50, and the size is
    // 70.
    for (const StreamSpan& span : spans_)
    {
        starts_.push_back(size_);
        size_ += span.end - span.begin;
    }
}

vyr::result_t SpanStreamReader::QueryInterface(vyr::iid_t iid, void** out) noexcept
{
    return QueryStackReader(this, iid, out);
}

std::uint32_t SpanStreamReader::Read(std::uint64_t position, void* buffer, std::uint32_t size)
{
    const std::uint32_t count = AvailableBytes(size_, position, size);
    auto* const target = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    // SpanAt needs at least one span, so it is not asked when there is nothing to read. With the
    // spans 100 to 150 and 300 to 320, 20 bytes at 40 take 10 from 140 and then 10 from 300.
    for (std::size_t index = count != 0 ? SpanAt(position) : 0; done < count; ++index)
    {
        const std::uint64_t from = spans_[index].begin + (position + done - starts_[index]);
        const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, spans_[index].end - from));
        const std::uint32_t read = source_.Read(from, target + done, wanted);
        done += read;
        // Going on after a short read would leave a gap in the buffer, so the count returned
        // covers only the unbroken front part.
        if (read != wanted)
            break;
    }
    return done;
}

// `position` must be below GetSize(), which also rules out a reader without spans.
std::uint64_t SpanStreamReader::SourceOffset(std::uint64_t position) const
{
    const std::size_t index = SpanAt(position);
    return spans_[index].begin + (position - starts_[index]);
}

std::size_t SpanStreamReader::SpanAt(std::uint64_t position) const
{
    // Finds the first start beyond the position; the span before it holds the byte. The first
    // start is 0, so there is one before it whenever there are spans. An empty span shares its
    // start with the next one, and the later of the two is chosen.
    const auto* const next = std::upper_bound(starts_.begin(), starts_.end(), position);
    return static_cast<std::size_t>(next - starts_.begin()) - 1;
}

} // namespace detail
} // namespace filesystem_services
