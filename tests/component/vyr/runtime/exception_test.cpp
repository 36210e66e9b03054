// Throws exceptions through a function that ends in VYR_CATCH_ALL and checks the result code it
// returns and the lines a Tracer double receives. Further tests cover nested exceptions, the text
// of what(), the call stack and the mapping of platform errors to result codes. The label defined
// here has to precede the includes, and the expected lines start with it.
#define VYR_TRACE_LABEL "crypt"

#include "doubles.h"

#include <vyr/typed_value.h>

#include <gmock/gmock.h>

namespace vyr {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;
using types::typed_value_t;

constexpr SourceLocation kPlace{"component/a.cpp", 12};

// The handler belongs to a function try block and supplies the return value when the body throws.
// The body is a plain function pointer, so the lambdas passed in cannot capture.
result_t InterfaceMethod(ITracer* tracer, void (*body)())
try
{
    body();
    return sOK;
}
VYR_CATCH_ALL(tracer)

template <class Error, class Value>
Error WithProperty(Error error, std::string_view name, Value value)
{
    // The error is held by value as its own type, so throwing the returned object does not slice
    // it to a base.
    error.SetProperty(name, typed_value_t(value));
    return error;
}

TEST(Exceptions, BecomeResultCodesAtAnInterface)
{
    // A success code that is thrown must not look like success to the caller, so sFalse becomes an
    // error of its own. A kResultProperty added to another exception type gives no code, but an
    // operating system result does: 5 becomes errAccessDenied. A message that is not valid UTF-8
    // makes the check itself fail with bad_cast.
    const struct
    {
        void (*body)();
        result_t result;
        const char* text;
    } cases[] = {
        {[] { throw InvalidArgumentException(kPlace); }, errInvalidArgument,
         "crypt 0x80000046 (Invalid argument). At component/a.cpp(12) "},
        {[] { throw SystemException(kPlace, errLocked, u"caf\u00e9"); }, errLocked, "café: 0x8000004f (Locked). At "},
        {[] { throw ResultCodeException(kPlace, sFalse); }, errExceptionWithSuccessfulResultCode, "0x00000001 (False)"},
        {[] { throw WithProperty(RuntimeError(kPlace, u"why"), kResultProperty, errLocked); },
         errExceptionHasNoResultCode, "crypt why. At component/a.cpp(12) "},
        {[] { throw exception(kPlace); }, errExceptionHasNoResultCode, "crypt Unknown exception"},
        {[] { throw WithProperty(exception(kPlace), kOsResultProperty, 5u); }, errAccessDenied, "os.result=0x00000005"},
        {[] { throw WithProperty(exception(kPlace), kResultProperty, 0x80000046u); }, errExceptionHasNoResultCode, ""},
        {[] { throw GetInterfaceException(kPlace, 1, 0, errNotReady); }, errNotReady, "Can't get interface"},
        {[] { throw BadQueryInterfaceException(kPlace, 1); }, errExceptionHasNoResultCode, "Can't query interface"},
        {[] { VYR_CHECK(1 > 2, "size " << 12); }, errExceptionHasNoResultCode, "crypt size 12. At component/vyr/"},
        {[] { VYR_CHECK(false, "\xFF"); }, errBadCast, "bad_cast"},
        {[] { VYR_CHECK_RESULT(errFound, "id " << 3); }, errFound, "crypt id 3: 0x8000004d (Found). At "},
        {[] { VYR_CHECK_EXPRESSION(errFound); }, errFound, "crypt 0x8000004d (Found). At "},
        {[] { VYR_THROW_IF_FAIL(errFound); }, errFound, "crypt 0x8000004d (Found). At "},
        {[] { throw std::bad_alloc(); }, errOutOfMemory, "bad_alloc"},
        {[] { throw std::length_error("why"); }, errInvalidSize, "crypt why"},
        {[] { throw std::out_of_range("why"); }, errOutOfRange, "crypt why"},
        {[] { throw std::invalid_argument("why"); }, errInvalidArgument, "crypt why"},
        {[] { throw std::overflow_error("why"); }, errExceptionHasNoResultCode, "crypt why"},
        {[] { throw 7; }, errUnknownException, "crypt unknown exception"},
    };
    for (const auto& thrown : cases)
    {
        SCOPED_TRACE(&thrown - cases);
        const auto tracer = MakeObject<doubles::Tracer>();
        // The code must not depend on tracing, so each body also runs without a tracer.
        EXPECT_EQ(InterfaceMethod(nullptr, thrown.body), thrown.result);
        EXPECT_EQ(InterfaceMethod(tracer.get(), thrown.body), thrown.result);
        const string_t returned = Format("\tRETURN: ", FormatResult(thrown.result), ". Exception managed! ");
        // One exception gives exactly two lines: its description, then the code that is returned.
        EXPECT_THAT(tracer->lines, ElementsAre(HasSubstr(thrown.text), EndsWith(returned.c_str())));
        EXPECT_EQ(tracer->requests.front().level, 300u);
    }
}

TEST(Exceptions, AChainIsOneLineAndTheOutermostGivesTheCode)
{
    const auto tracer = MakeObject<doubles::Tracer>();
    const auto nested = [] {
        try
        {
            throw std::out_of_range("inner");
        }
        catch (...)
        {
            std::throw_with_nested(std::length_error("outer "));
        }
    };
    // The inner out_of_range adds its text but not its code, errOutOfRange.
    EXPECT_EQ(InterfaceMethod(tracer.get(), nested), errInvalidSize);
    EXPECT_EQ(tracer->lines.front(), "crypt outer inner");

    // Called outside any handler, there is no exception to describe.
    EXPECT_EQ(ManageException(tracer, ""), errNoCurrentException);
    EXPECT_EQ(tracer->lines.back(), " ");
}

TEST(Exceptions, TheDescriptionListsPropertiesInOrderOfFirstInsertion)
{
    ResultCodeException error(kPlace, errFound, u"not part of it");
    error.SetProperty("name", typed_value_t(string_t("abc")));
    // The change goes through a temporary copy and still shows in `error`, because copies share
    // their properties. Replacing vyr.result keeps its place ahead of `name`.
    ResultCodeException(error).SetResult(errLocked);
    EXPECT_STREQ(error.what(), "component/a.cpp(12): . Properties:\nvyr.result=0x8000004f\nname=abc\nCall stack:\n");
}

[[gnu::noinline]] std::string DescribeFromDepth(int depth)
{
    // Depth 100 gives 101 nested frames, more than the description keeps.
    std::string description = depth == 0 ? exception(kPlace, "why").what() : DescribeFromDepth(depth - 1);
    // Work after the call keeps this frame on the stack.
    description.reserve(description.size() + 1);
    return description;
}

TEST(Exceptions, TheCallStackNamesModulesAndKeepsTheInnermostFrames)
{
    const std::string description = DescribeFromDepth(100);
    // Frames are numbered from the innermost, and 61 being the last means that 62 are kept. Frame
    // 10 lies well within the recursion, so its module is this test program.
    EXPECT_THAT(description, MatchesRegex("component/a.cpp.12.: why\\. Call stack:\n 0# .*\n"
                                          "10# vyr_runtime_tests![0-9a-f]+![1-9a-f][0-9a-f]*\n.*\n61# [^\n]*\n"));
}

TEST(ResultCodes, PrintWithTheirTexts)
{
    EXPECT_EQ(Format(FormatResult(errFileNotFound)), "0x80010102 (File not found)");
    EXPECT_EQ(Format(FormatResult(MakeResult(0xA3330001))), "0xa3330001 (Unknown result code)");
    EXPECT_EQ(Format(FormatResult(0x00010100)), "0x00010100 (Unknown result code)");
    EXPECT_EQ(Format(ResultCodeFormat{errInvalidArgument, nullptr}), "0x80000046");
    // The facility is the upper half without the failure bit: 0xA333 becomes 0x2333.
    EXPECT_EQ(ResultFacility(MakeResult(0xA3330001)), 0x2333u);
}

TEST(ResultCodes, PlatformErrorsMapAndAFailureStaysOne)
{
    // Error 4 has no code of its own and is wrapped as 0x80070004, while 0x80070005 is unwrapped
    // to 5 first. 0x80070000 carries error 0 but is marked as a failure, so it must not turn into
    // sOK.
    const std::pair<std::uint32_t, result_t> errors[] = {
        {0, sOK},
        {267, errPathNotFound},
        {4, MakeResult(0x80070004)},
        {0x00010000, sOK},
        {0x80070005, errAccessDenied},
        {0x80004005, errUnspecifiedPlatform},
        {0x80070000, errUnspecifiedPlatform},
    };
    for (const auto& [error, result] : errors)
        EXPECT_EQ(ResultFromWin32Error(error), result) << error;

    // This status has no error bit, yet a timeout has to reach the caller as a failure.
    EXPECT_EQ(ResultFromNtStatus(0x102), errTimeout);
    EXPECT_EQ(ResultFromNtStatus(0x40000000), sOK);
    EXPECT_EQ(ResultFromNtStatus(MakeResult(0xC00000FA)), errInvalidArgument);
    // A status without its own code arrives as a wrapped platform error, whose facility is 7.
    EXPECT_EQ(ResultFacility(ResultFromNtStatus(MakeResult(0xC00000FB))), 7u);
}

} // namespace
} // namespace vyr
