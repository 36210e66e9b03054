// Receives the module's trace.
#pragma once

#include <vyr/implements.h>
#include <vyr/tracer.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

/// Refuses every line until it is given a sink, except while it records.
class Tracer : public vyr::Implements<vyr::ITracer, vyr::trace::ITraceLevelSource>
{
public:
    /// Called for one line at a time, on the thread that wrote it.
    using Sink = std::function<void(std::string_view line)>;

    /// Accepts the lines up to `level`. A recording and a watch still see the lines up to the level of errors where
    /// `level` is lower, and the sink is not given those.
    void SetSink(std::uint32_t level, Sink sink);

    /// Keeps the last line that is written between the two calls, at least up to the level of errors, so that a
    /// failure can be explained without a trace. Calls may nest.
    void StartRecording();
    std::string StopRecording();

    /// Keeps, between the two calls, the message of the last line at the level of errors whose message begins with
    /// `marker`: the module's own words for why a verdict is what it is. Calls do not nest.
    void StartWatching(std::string marker);
    std::string StopWatching();

    vyr::result_t BeginRecord(vyr::TraceLevel level, char** record, std::uint32_t size) override;
    vyr::result_t CommitRecord(char* buffer, std::uint32_t length) override;
    const std::atomic<std::uint32_t>* GetLevel() override { return &level_; }

private:
    std::uint32_t AcceptedLevel() const noexcept;
    void KeepFromSink(char* previous, char* buffer, bool isOpen, vyr::TraceLevel level);

    std::atomic<std::uint32_t> level_{0};
    std::mutex mutex_;
    Sink sink_;
    std::uint32_t sinkLevel_ = 0;
    /// The sink's level where there is a sink, and otherwise the highest.
    std::atomic<std::uint32_t> shownLevel_{UINT32_MAX};
    /// The open lines that only a recording or a watch accepts.
    std::vector<char*> unshown_;
    std::uint32_t recorders_ = 0;
    std::string recorded_;
    std::string marker_;
    std::string watched_;
};

} // namespace host
