// Receives the module's trace.
#pragma once

#include <vyr/implements.h>
#include <vyr/tracer.h>

#include <functional>
#include <mutex>

namespace host {

/// Refuses every line until it is given a sink.
class Tracer : public vyr::Implements<vyr::ITracer, vyr::trace::ITraceLevelSource>
{
public:
    /// Called for one line at a time, on the thread that wrote it.
    using Sink = std::function<void(std::string_view line)>;

    /// Accepts the lines up to `level`.
    void SetSink(std::uint32_t level, Sink sink);

    vyr::result_t BeginRecord(vyr::TraceLevel level, char** record, std::uint32_t size) override;
    vyr::result_t CommitRecord(char* buffer, std::uint32_t length) override;
    const std::atomic<std::uint32_t>* GetLevel() override { return &level_; }

private:
    std::atomic<std::uint32_t> level_{0};
    std::mutex mutex_;
    Sink sink_;
};

} // namespace host
