/*
 * Builds one trace line in a buffer lent by the tracer. TraceRecord holds the buffer and a
 * reference to the tracer from Begin to Commit; TraceStream hands out space in it through Reserve,
 * grows it when needed and commits the line when destroyed.
 */
#include <vyr/trace_stream.h>

#include <algorithm>

namespace vyr {

void TraceRecord::Begin(ITracer* tracer, TraceLevel level) noexcept
{
    char* buffer = nullptr;
    // On failure both members stay as they were, so the record is not opened.
    if (tracer->BeginRecord(level, &buffer, kInitialCapacity) != sOK || !buffer)
        return;
    buffer_ = buffer;
    // Held until the commit: a statement may name a temporary, which ends before the line does.
    tracer_ = intrusive_ptr<ITracer>(tracer).detach();
}

result_t TraceRecord::Grow(std::uint32_t capacity) noexcept
{
    const result_t result = tracer_->BeginRecord(TraceLevel::Enlargement, &buffer_, capacity);
    return SUCCEEDED(result) && !buffer_ ? errOutOfMemory : result;
}

void TraceRecord::Commit(std::uint32_t length) noexcept
{
    // Takes back the reference that Begin detached and releases it on return. Both members are
    // cleared, so a second call, such as the destructor's after an explicit Commit, does nothing.
    const auto tracer = intrusive_ptr<ITracer>::attach(std::exchange(tracer_, nullptr));
    if (char* const buffer = std::exchange(buffer_, nullptr))
        tracer->CommitRecord(buffer, length);
}

TraceStream::TraceStream(TraceRecord& record) noexcept : record_(record) {}

TraceStream::~TraceStream()
{
    Commit();
}

char* TraceStream::Reserve(std::size_t count)
{
    // The second test keeps the sum below within 32 bits.
    if (!record_.IsOpen() || count > UINT32_MAX - length_)
        return nullptr;

    const auto needed = static_cast<std::uint32_t>(length_ + count);
    if (needed > capacity_)
    {
        const std::uint32_t doubled = capacity_ > UINT32_MAX / 2 ? UINT32_MAX : 2 * capacity_;
        // With 100 bytes of capacity and 90 used, 20 more grow it to 200, while 200 more grow it
        // to the 290 needed.
        capacity_ = std::max(needed, doubled);
        if (record_.Grow(capacity_) != sOK)
        {
            length_ = capacity_ = 0;
            return nullptr;
        }
    }
    // The buffer is read after Grow, which may have moved it, so pointers from earlier calls may
    // no longer hold. The old length is the offset of the new space.
    return record_.Buffer() + std::exchange(length_, needed);
}

void TraceStream::Commit() noexcept
{
    record_.Commit(length_);
}

} // namespace vyr
