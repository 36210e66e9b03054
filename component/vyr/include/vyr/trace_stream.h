// One trace line: the buffer that the tracer lends, and the text stream that fills it.
#pragma once

#include <vyr/format.h>
#include <vyr/tracer.h>

namespace vyr {

class TraceRecord
{
public:
    static constexpr std::uint32_t kInitialCapacity = 512;

    TraceRecord(ITracer* tracer, TraceLevel level) noexcept
    {
        if (tracer)
            Begin(tracer, level);
    }

    template <class Tracer>
    TraceRecord(const intrusive_ptr<Tracer>& tracer, TraceLevel level) noexcept : TraceRecord(tracer.get(), level)
    {}

    TraceRecord(const TraceRecord&) = delete;
    TraceRecord& operator=(const TraceRecord&) = delete;

    bool IsOpen() const noexcept { return buffer_ != nullptr; }
    char* Buffer() const noexcept { return buffer_; }

    result_t Grow(std::uint32_t capacity) noexcept;
    void Commit(std::uint32_t length) noexcept;

private:
    void Begin(ITracer* tracer, TraceLevel level) noexcept;

    char* buffer_ = nullptr;
    ITracer* tracer_ = nullptr;
};

/// Writes into an open record and commits it when it ends.
class TraceStream final : public TextStream
{
public:
    explicit TraceStream(TraceRecord& record) noexcept;
    ~TraceStream();

    /// A refused enlargement gives up the text written so far.
    char* Reserve(std::size_t count) override;
    void Commit() noexcept;

private:
    TraceRecord& record_;
    std::uint32_t capacity_ = TraceRecord::kInitialCapacity;
    std::uint32_t length_ = 0;
};

} // namespace vyr
