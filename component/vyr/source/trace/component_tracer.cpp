/*
 * Wraps a tracer so that each line it commits starts with a component name and a tab. BeginRecord
 * asks the inner tracer for room for the prefix as well and hands out the address just after it;
 * CommitRecord steps back and fills that room in. MakeComponentTracer builds the wrapper and
 * merges nested names into one prefix.
 */
#include <vyr/implements.h>
#include <vyr/query_interface.h>
#include <vyr/tracer.h>

#include <algorithm>

namespace vyr::trace {
namespace {

/// The level of a tracer that keeps none: every line is passed on.
constinit const std::atomic<std::uint32_t> kEveryLevel{static_cast<std::uint32_t>(TraceLevel::Enlargement)};

// The result is a reference to the live word, so a later change of level takes effect without a
// new wrapper.
const std::atomic<std::uint32_t>& LevelWordOf(ITracer* tracer)
{
    const auto source = TryQueryInterface<ITraceLevelSource>(tracer);
    const std::atomic<std::uint32_t>* word = source ? source->GetLevel() : nullptr;
    return word ? *word : kEveryLevel;
}

/// Lends out the inner tracer's buffers less their first bytes, which take the prefix when the line is committed.
class ComponentTracer : public Implements<ITracer, IPrefixedTracer>
{
public:
    ComponentTracer(ITracer* inner, string_t prefix)
        : inner_(inner), level_(LevelWordOf(inner)), prefix_(std::move(prefix))
    {}

    result_t BeginRecord(TraceLevel level, char** record, std::uint32_t size) override
    {
        if (!record)
            return inner_->BeginRecord(level, record, size);
        // A null *record asks for a new line, which is refused here without a call to the inner
        // tracer. A buffer being enlarged belongs to a line already accepted, so its level is not
        // tested.
        if (!*record && static_cast<std::uint32_t>(level) > level_.load(std::memory_order_relaxed))
            return errNotMatched;
        // Keeps size + PrefixSize() from wrapping around.
        if (size > UINT32_MAX - PrefixSize())
            return errOutOfMemory;

        // The inner tracer must see the address it gave out. With the 4-byte prefix "net\t", a
        // request for 100 bytes becomes 104 and the caller gets the address 4 bytes in.
        char* buffer = *record ? *record - PrefixSize() : nullptr;
        const result_t result = inner_->BeginRecord(level, &buffer, size ? size + PrefixSize() : 0);
        *record = buffer ? buffer + PrefixSize() : nullptr;
        return result;
    }

    result_t CommitRecord(char* buffer, std::uint32_t length) override
    {
        // The buffer must come from this object's BeginRecord, or the step back leaves the
        // allocation.
        char* const line = buffer - PrefixSize();
        std::copy_n(prefix_.data(), PrefixSize(), line);
        return inner_->CommitRecord(line, length + PrefixSize());
    }

    std::string_view GetPrefix() override { return prefix_; }
    ITracer* GetTracer() override { return inner_; }

private:
    std::uint32_t PrefixSize() const noexcept { return static_cast<std::uint32_t>(prefix_.size()); }

    const TracerHolder inner_;
    const std::atomic<std::uint32_t>& level_;
    const string_t prefix_;
};

} // namespace

TracerHolder MakeComponentTracer(ITracer* tracer, std::string_view name)
{
    if (!tracer || name.empty())
        return tracer;

    std::string_view outerName;
    const auto outer = TryQueryInterface<IPrefixedTracer>(tracer);
    if (outer)
    {
        // Wrapping the outer tracer's inner one avoids two prefixes on a line: "net\t" and the
        // name "dns" give "net.dns\t". outerName is a view of the outer tracer's prefix, so that
        // tracer must live until Format has run.
        tracer = outer->GetTracer();
        outerName = outer->GetPrefix();
        if (outerName.ends_with('\t'))
            outerName.remove_suffix(1);
    }
    return MakeObject<ComponentTracer, ITracer>(tracer, Format(outerName, outerName.empty() ? "" : ".", name, "\t"));
}

} // namespace vyr::trace
