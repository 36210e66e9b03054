// The host's tracer, the only place where the module writes diagnostics.
#pragma once

#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>

#include <atomic>
#include <string_view>

namespace vyr {

/// The larger the value, the more detailed the line.
enum class TraceLevel : std::uint32_t
{
    Error = 300,
    Warning = 500,
    /// Verification verdicts.
    Important = 600,
    /// Entry and exit of public operations, settings.
    Info = 700,
    Debug = 800,
    /// Not a level: marks a call of BeginRecord that enlarges an open line.
    Enlargement = 1000,
};

/// Called from any thread, also concurrently.
struct ITracer : IObject
{
    static constexpr iid_t kIid = 0x6EF3329B;

    /// With `*record` null, opens a line: sOK and a buffer of `size` bytes accept it, anything else refuses it.
    /// With an open line in `*record`, enlarges it to `size` bytes and keeps its text; the buffer may move.
    /// With `record` null, only asks about the level: errTraceLevelOk means that it is accepted.
    virtual result_t BeginRecord(TraceLevel level, char** record, std::uint32_t size) = 0;

    /// Takes the buffer back with `length` bytes of text, which is not terminated.
    virtual result_t CommitRecord(char* buffer, std::uint32_t length) = 0;
};

/// A component's reference to its tracer. When it is null the component traces nothing.
class TracerHolder : public intrusive_ptr<ITracer>
{
public:
    TracerHolder() noexcept = default;
    TracerHolder(ITracer* tracer) noexcept : intrusive_ptr(tracer) {}

    template <class Tracer, class = std::enable_if_t<std::is_convertible_v<Tracer*, ITracer*>>>
    TracerHolder(intrusive_ptr<Tracer> tracer) noexcept : intrusive_ptr(std::move(tracer))
    {}

    ITracer* GetTracer() const noexcept { return get(); }
    operator ITracer*() const noexcept { return get(); }
};

namespace trace {

/// Offered by a host tracer that keeps a maximum level, so that lines above it never reach the host.
struct ITraceLevelSource : IObject
{
    static constexpr iid_t kIid = 0x9397B017;

    /// The word lives as long as the tracer and may change at any time.
    virtual const std::atomic<std::uint32_t>* GetLevel() = 0;
};

/// Offered by a tracer that puts a name in front of the lines of another.
struct IPrefixedTracer : IObject
{
    static constexpr iid_t kIid = 0xCE153B3B;

    /// The name and its tab.
    virtual std::string_view GetPrefix() = 0;
    /// Adds no reference.
    virtual ITracer* GetTracer() = 0;
};

/// A tracer whose lines start with `name` and a tab; over another such tracer the names join with a dot.
/// A null tracer gives null, an empty name the tracer itself.
TracerHolder MakeComponentTracer(ITracer* tracer, std::string_view name);

} // namespace trace
} // namespace vyr
