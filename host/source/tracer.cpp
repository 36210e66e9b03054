/*
 * Hands out buffers for trace lines and delivers the finished lines to a sink, to a recording and
 * to a watch for a marker. BeginRecord gives a writer a buffer or grows it, and CommitRecord
 * delivers the line and frees the buffer. Whenever a receiver starts or stops, level_ is computed
 * again, and BeginRecord holds new lines against it. Lines accepted only for a recording or the
 * watch are listed in unshown_ by buffer address, so that the commit withholds them from the sink.
 */
#include <host/tracer.h>
#include <os/heap.h>
#include <vyr/holders.h>
#include <vyr/manage_exception.h>

#include <algorithm>

namespace host {

void Tracer::SetSink(std::uint32_t level, Sink sink)
{
    const std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    sinkLevel_ = level;
    // Without a sink there is nothing to withhold lines from, and the largest value keeps
    // KeepFromSink from listing new ones.
    shownLevel_ = sink_ ? level : UINT32_MAX;
    level_ = AcceptedLevel();
}

void Tracer::StartRecording()
{
    const std::lock_guard lock(mutex_);
    // Recordings may overlap. Only the first clears the text, so one that joins later does not
    // wipe what the others have.
    if (recorders_++ == 0)
        recorded_.clear();
    level_ = AcceptedLevel();
}

std::string Tracer::StopRecording()
{
    const std::lock_guard lock(mutex_);
    --recorders_;
    level_ = AcceptedLevel();
    return recorded_;
}

void Tracer::StartWatching(std::string marker)
{
    const std::lock_guard lock(mutex_);
    // The tab lets the marker match only at the start of a field. It also keeps marker_ from being
    // empty, which is how the other methods tell that a watch is on.
    marker_ = "\t" + std::move(marker);
    watched_.clear();
    level_ = AcceptedLevel();
}

std::string Tracer::StopWatching()
{
    const std::lock_guard lock(mutex_);
    marker_.clear();
    level_ = AcceptedLevel();
    std::string watched;
    watched.swap(watched_);
    return watched;
}

std::uint32_t Tracer::AcceptedLevel() const noexcept
{
    const std::uint32_t kept =
        recorders_ != 0 || !marker_.empty() ? static_cast<std::uint32_t>(vyr::TraceLevel::Error) : 0;
    return sink_ ? std::max(sinkLevel_, kept) : kept;
}

/// Follows a line above the sink's level from buffer to buffer as it grows, until it is committed.
void Tracer::KeepFromSink(char* previous, char* buffer, bool isOpen, vyr::TraceLevel level)
{
    if (!isOpen && static_cast<std::uint32_t>(level) <= shownLevel_)
        return;
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(unshown_, previous);
    if (!isOpen)
    {
        if (buffer)
            unshown_.push_back(buffer);
    }
    else if (found != unshown_.end() && buffer)
        *found = buffer;
    else if (found != unshown_.end())
        unshown_.erase(found);
}

vyr::result_t Tracer::BeginRecord(vyr::TraceLevel level, char** record, std::uint32_t size)
{
    const bool isOpen = record && *record;
    if (!isOpen && static_cast<std::uint32_t>(level) > level_)
        return vyr::errTraceLevelProhibited;
    if (!record)
        return vyr::errTraceLevelOk;

    char* const previous = isOpen ? *record : nullptr;
    auto* const buffer = static_cast<char*>(os::HeapReallocate(*record, size));
    // unshown_ knows a line by its address, so a buffer that grew in place needs no update.
    if (buffer != previous)
        KeepFromSink(previous, buffer, isOpen, level);
    if (!buffer)
        return vyr::errOutOfMemory;
    *record = buffer;
    return vyr::sOK;
}

vyr::result_t Tracer::CommitRecord(char* buffer, std::uint32_t length)
try
{
    const vyr::scope_guard release([buffer] { os::HeapFree(buffer); });
    const std::lock_guard lock(mutex_);
    // The address has to leave the list before the buffer is freed: the heap may give it to a
    // later line, which would then be withheld from the sink by mistake.
    const auto unshown = std::ranges::find(unshown_, buffer);
    if (unshown != unshown_.end())
        unshown_.erase(unshown);
    else if (sink_)
        sink_({buffer, length});
    // Each commit overwrites the recording, so StopRecording returns the last line and not all of
    // them.
    if (recorders_ != 0)
        recorded_.assign(buffer, length);
    // The message is the last field of the line, after the component, the place in the source and the function.
    if (const std::string_view line(buffer, length); !marker_.empty())
    {
        if (const std::size_t found = line.rfind(marker_); found != line.npos)
            watched_.assign(line.substr(found + 1));
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

} // namespace host
