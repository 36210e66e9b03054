// Drives the trace macros, records and component tracers against a recording tracer, then checks
// the lines, buffer requests and results that come out. The fixture owns that tracer, and its
// tests set the tracer's answers, or the label that this macro hands to the trace macros, before
// they trace. The last tests call the helpers that cut function names and source paths directly.
#define VYR_TRACE_LABEL label

#include "doubles.h"

#include <gmock/gmock.h>

#include <functional>

namespace vyr {
namespace {

using doubles::Tracer;
using testing::ElementsAre;
using testing::MatchesRegex;
using testing::StartsWith;
using Request = Tracer::Request;

class Tracing : public testing::Test
{
protected:
    // Read by name where a trace macro expands, so a test can change it between two lines; while
    // it is empty, the name in the line comes from the component tracer.
    const char* label = "";
    const intrusive_ptr<Tracer> tracer = MakeObject<Tracer>();
};

class LevelledTracer : public Extends<Tracer, trace::ITraceLevelSource>
{
public:
    const std::atomic<std::uint32_t>* GetLevel() override { return &level; }

    // Handed out by address, so a change made here after the component tracers were built still
    // reaches them.
    std::atomic<std::uint32_t> level{700};
};

TEST_F(Tracing, ALineNamesItsComponentPlaceAndFunction)
{
    // The wildcards around `anonymous` accept both spellings, `(anonymous namespace)` and
    // `{anonymous}`.
    const char* const rest = "trace_test\\.cpp:[0-9]+\tvyr::.*anonymous.*::Tracing_[A-Za-z]+_Test::TestBody\tsize=3";
    VYR_TRACE_INFO(trace::MakeComponentTracer(tracer.get(), "crypt"), "size=" << 3);
    label = "qel";
    VYR_TRACE_INFO(tracer, "size=" << 3);
    EXPECT_THAT(tracer->lines,
                ElementsAre(MatchesRegex(std::string("crypt\t") + rest), MatchesRegex(std::string("qel\t") + rest)));
}

TEST_F(Tracing, ARefusedLineEvaluatesNothing)
{
    int evaluated = 0;
    VYR_TRACE_ERROR(TracerHolder(), ++evaluated);
    for (const result_t answer : {errTraceLevelProhibited, sFalse, sOK})
    {
        tracer->answer = answer;
        // A refusing answer comes with a buffer and sOK comes without one: neither is enough by
        // itself to have the items evaluated.
        tracer->lendsBuffer = answer != sOK;
        VYR_TRACE_ERROR(tracer, ++evaluated);
    }
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(tracer->lines.empty());
}

TEST_F(Tracing, ALongLineGrowsBehindItsPrefix)
{
    const TracerHolder named = trace::MakeComponentTracer(tracer.get(), "abc");
    const std::string piece(300, 'p');
    const std::string field(3000, 'f');
    {
        TraceRecord record(named, TraceLevel::Debug);
        TraceStream(record) << piece << piece << field;
    }
    // Each size includes the four prefix characters: 512 + 4 at first, then 1024 + 4 for the 604
    // characters of prefix and two pieces, then exactly 4 + 300 + 300 + 3000 = 3604. Enlargements
    // ask at level 1000, not at the record's 800.
    EXPECT_THAT(tracer->requests, ElementsAre(Request{800, 516}, Request{1000, 1028}, Request{1000, 3604}));
    EXPECT_THAT(tracer->lines, ElementsAre("abc\t" + piece + piece + field));
}

TEST_F(Tracing, NeitherARefusedEnlargementNorAThrowingItemLosesTheBuffer)
{
    tracer->refusedEnlargements = 1;
    // 600 characters overflow the first buffer and the enlargement is refused, which drops the
    // text so far; the buffer stays usable, so the next item still arrives.
    VYR_TRACE_INFO(tracer, "lost" << std::string(600, 'x') << "kept");
    EXPECT_THAT(tracer->lines, ElementsAre("kept"));

    // at(1) on an empty string throws; the macro keeps the exception in and still delivers what
    // was written before it.
    VYR_TRACE_INFO(tracer, "before" << std::string().at(1));
    EXPECT_EQ(tracer->Message(), "before");
}

TEST_F(Tracing, AComponentTracerFollowsTheHostsLevelAndNeverWrapsItsKind)
{
    const auto host = MakeObject<LevelledTracer>();
    const TracerHolder outer = trace::MakeComponentTracer(host.get(), "a");
    const TracerHolder inner = trace::MakeComponentTracer(outer, "b");
    // The inner tracer points straight at the host and joins the names to `a.b`, so nesting adds
    // no chain of wrappers.
    EXPECT_EQ(query_interface_cast<trace::IPrefixedTracer>(inner)->GetTracer(), host.get());
    EXPECT_EQ(trace::MakeComponentTracer(outer, "").get(), outer.get());
    EXPECT_FALSE(trace::MakeComponentTracer(nullptr, "a"));

    VYR_TRACE_DEBUG(inner, "too detailed");
    EXPECT_TRUE(host->requests.empty());
    host->level = 800;
    VYR_TRACE_DEBUG(inner, std::string(600, 'x'));
    EXPECT_THAT(host->lines, ElementsAre(testing::AllOf(StartsWith("a.b\t"), testing::EndsWith("xxx"))));
    EXPECT_EQ(inner->BeginRecord(TraceLevel::Debug, nullptr, 0), errTraceLevelOk);
}

TEST_F(Tracing, EachFormHasItsTextLevelAndResult)
{
    int calls = 0;
    const auto call = [&](result_t result) { return ++calls, result; };
    constexpr result_t kWentOn = 99;
// Gives each macro a lambda of its own to return from: 99 shows that control went past it, another
// value that it returned.
#define FORM(...)                                                                                                      \
    [&]() -> result_t {                                                                                                \
        __VA_ARGS__;                                                                                                   \
        return kWentOn;                                                                                                \
    }
    // The forms ask at Info, 700, but VYR_TRACE_END raises a failed result to 300 while
    // VYR_RETURN_AT keeps 700. VYR_RETURN_RESULT prints the number signed, so 0x8000004d reads
    // -2147483571. A null pattern means that the tracer must not be asked at all.
    const struct
    {
        std::function<result_t()> run;
        result_t result;
        std::uint32_t level;
        const char* pattern;
    } forms[] = {
        {FORM(VYR_TRACE_BEGIN(tracer, Info, call(4))), kWentOn, 700, "BEGIN 4"},
        {FORM(VYR_RETURN_END(tracer, Info, call(sOK), "n=" << 1)), sOK, 700, "END: 0x00000000 .No error.\\. n=1"},
        {FORM(VYR_TRACE_END(tracer, Info, call(errFound))), kWentOn, 300, "END: 0x8000004d .Found.\\. "},
        {FORM(VYR_RETURN(tracer, call(sFalse))), sFalse, 800, "RETURN: 0x00000001 .False.\\. "},
        {FORM(VYR_RETURN_AT(tracer, Info, call(errFound))), errFound, 700, "RETURN: 0x8000004d .Found.\\. "},
        {FORM(VYR_RETURN_IF_FAILED(tracer, call(errFound), "why")), errFound, 300, "RETURN: 0x8000004d .Found.\\. why"},
        {FORM(VYR_RETURN_IF_FAILED(tracer, call(sFalse))), kWentOn, 0, nullptr},
        {FORM(VYR_PASS_IF_FAILED(call(errFound))), errFound, 0, nullptr},
        {FORM(VYR_RETURN_RESULT(tracer, call(errFound), "why")), errFound, 300, "Result: -2147483571\\. why"},
        {FORM(VYR_TRACE_IF_FAILED(tracer, Warning, call(errFound), "why")), kWentOn, 500,
         "Result:0x8000004d .Found. why"},
        {FORM(VYR_RETURN_IF_CHECK_FAILED(tracer, call(errFound))), errFound, 300,
         "component/vyr/runtime/trace_test.cpp:[0-9]+.call.errFound..,.VYR_SUCCEEDED._result.. failed: "
         "result = 0x8000004d .Found."},
    };
#undef FORM

    for (const auto& form : forms)
    {
        SCOPED_TRACE(&form - forms);
        calls = 0;
        tracer->requests.clear();
        EXPECT_EQ(form.run(), form.result);
        EXPECT_EQ(calls, 1);
        // Has to end the test on a mismatch, because back() below needs a request.
        ASSERT_EQ(tracer->requests.size(), form.pattern ? 1u : 0u);
        if (!form.pattern)
            continue;
        EXPECT_EQ(tracer->requests.back().level, form.level);
        EXPECT_THAT(tracer->Message(), MatchesRegex(form.pattern));
    }
}

TEST(SourcePlaces, FunctionNamesAreCutFromTheSignaturesOfBothCompilers)
{
    // The cut has to skip spaces and parentheses inside template arguments, keep the symbols that
    // belong to an operator's name, and give the enclosing function for a lambda.
    const std::pair<const char*, const char*> cases[] = {
        {"virtual vyr::result_t a::B::F(int) const", "a::B::F"},
        {"const char *(anonymous namespace)::F()", "(anonymous namespace)::F"},
        {"std::function<void(int, long)> a::B<T, U>::F(T) [with T = int]", "a::B<T, U>::F"},
        {"a::{anonymous}::F(int)::<lambda()>", "a::{anonymous}::F"},
        {"int a::B::operator()(int)", "a::B::operator()"},
        {"S& a::operator<<(S&, int)", "a::operator<<"},
        {"a::B::~B()", "a::B::~B"},
    };
    for (const auto& [signature, name] : cases)
        EXPECT_EQ(detail::QualifiedFunctionName(signature), name);
}

TEST(SourcePlaces, APathStartsAtItsComponentFolderOrStaysWhole)
{
    // The later of two `component` folders starts the result.
    EXPECT_STREQ(detail::StripBuildPathPrefix("/component/tree/component/vyr/a.h"), "component/vyr/a.h");
    EXPECT_STREQ(detail::StripBuildPathPrefix("component/vyr/a.h"), "component/vyr/a.h");
    EXPECT_STREQ(detail::StripBuildPathPrefix("a.h"), "a.h");
    EXPECT_STREQ(detail::SourceFileName("a.h"), "a.h");
}

} // namespace
} // namespace vyr
