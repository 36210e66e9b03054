// Trace statements, and the one-line forms of returning a result code with a trace.
//
// `tracer` is a TracerHolder, an owning or a plain pointer to ITracer, and may be null. The message is a chain of
// stream items, `"size=" << size`; it may be left out, and is not evaluated unless the tracer accepts the line.
// A `level` is the bare name of a TraceLevel: Error, Warning, Important, Info or Debug.
#pragma once

#include <vyr/source_location.h>
#include <vyr/trace_stream.h>

/// The name that starts every line of a component that has no component tracer; its build target defines it.
#ifndef VYR_TRACE_LABEL
#define VYR_TRACE_LABEL ""
#endif

namespace vyr {
namespace detail {

/// Writes "label<tab>file:line<tab>function<tab>".
TextStream& WriteLineHeader(TextStream& stream, const char* label, const char* path, int line, const char* signature);

constexpr TraceLevel LevelOfResult(result_t result, TraceLevel levelOfSuccess) noexcept
{
    return FAILED(result) ? TraceLevel::Error : levelOfSuccess;
}

/// Prints as "RETURN: 0x00000000 (No error). ".
struct ExitText
{
    const char* word;
    result_t result;
};

/// Prints as "path:line(expression),(condition) failed: ".
struct CheckFailureText
{
    SourceLocation location;
    const char* expression;
    const char* condition;
};

TextStream& operator<<(TextStream& stream, const ExitText& text);
TextStream& operator<<(TextStream& stream, const CheckFailureText& text);

} // namespace detail

template <class I>
TextStream& operator<<(TextStream& stream, const intrusive_ptr<I>& object)
{
    return stream << static_cast<const void*>(object.get());
}

} // namespace vyr

/// A line at a level computed at run time. A message that throws cuts the line short and disturbs nothing else.
#define VYR_TRACE(tracer, levelValue, ...)                                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        if (::vyr::TraceRecord vyrRecord(tracer, levelValue); vyrRecord.IsOpen())                                      \
        {                                                                                                              \
            ::vyr::TraceStream vyrStream(vyrRecord);                                                                   \
            try                                                                                                        \
            {                                                                                                          \
                ::vyr::detail::WriteLineHeader(vyrStream, VYR_TRACE_LABEL, __FILE__, __LINE__, __PRETTY_FUNCTION__)    \
                    __VA_OPT__(<< __VA_ARGS__);                                                                        \
            }                                                                                                          \
            catch (...)                                                                                                \
            {}                                                                                                         \
        }                                                                                                              \
    } while (false)

#define VYR_TRACE_ERROR(tracer, ...) VYR_TRACE(tracer, ::vyr::TraceLevel::Error, __VA_ARGS__)
#define VYR_TRACE_WARNING(tracer, ...) VYR_TRACE(tracer, ::vyr::TraceLevel::Warning, __VA_ARGS__)
#define VYR_TRACE_IMPORTANT(tracer, ...) VYR_TRACE(tracer, ::vyr::TraceLevel::Important, __VA_ARGS__)
#define VYR_TRACE_INFO(tracer, ...) VYR_TRACE(tracer, ::vyr::TraceLevel::Info, __VA_ARGS__)
#define VYR_TRACE_DEBUG(tracer, ...) VYR_TRACE(tracer, ::vyr::TraceLevel::Debug, __VA_ARGS__)

/// Traces "BEGIN message".
#define VYR_TRACE_BEGIN(tracer, level, ...)                                                                            \
    VYR_TRACE(tracer, ::vyr::TraceLevel::level, "BEGIN " __VA_OPT__(<< __VA_ARGS__))

/// Evaluates `code` once into vyrCode, traces it behind `word` and runs `then`.
#define VYR_DETAIL_EXIT(tracer, levelValue, word, code, then, ...)                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        const ::vyr::result_t vyrCode = (code);                                                                        \
        VYR_TRACE(tracer, levelValue, (::vyr::detail::ExitText{word, vyrCode})__VA_OPT__(<< __VA_ARGS__));             \
        then;                                                                                                          \
    } while (false)

#define VYR_DETAIL_LEVEL(levelOfSuccess) ::vyr::detail::LevelOfResult(vyrCode, ::vyr::TraceLevel::levelOfSuccess)

/// Traces "END: code. message", at `level` for a success and at Error for a failure.
#define VYR_TRACE_END(tracer, level, code, ...)                                                                        \
    VYR_DETAIL_EXIT(tracer, VYR_DETAIL_LEVEL(level), "END", code, , __VA_ARGS__)

/// The same, and returns the code.
#define VYR_RETURN_END(tracer, level, code, ...)                                                                       \
    VYR_DETAIL_EXIT(tracer, VYR_DETAIL_LEVEL(level), "END", code, return vyrCode, __VA_ARGS__)

/// Traces "RETURN: code. message", at Debug for a success and at Error for a failure.
#define VYR_TRACE_RETURN(tracer, code, ...)                                                                            \
    VYR_DETAIL_EXIT(tracer, VYR_DETAIL_LEVEL(Debug), "RETURN", code, , __VA_ARGS__)

/// The same, and returns the code.
#define VYR_RETURN(tracer, code, ...)                                                                                  \
    VYR_DETAIL_EXIT(tracer, VYR_DETAIL_LEVEL(Debug), "RETURN", code, return vyrCode, __VA_ARGS__)

/// VYR_RETURN at `level`, whatever the code.
#define VYR_RETURN_AT(tracer, level, code, ...)                                                                        \
    VYR_DETAIL_EXIT(tracer, ::vyr::TraceLevel::level, "RETURN", code, return vyrCode, __VA_ARGS__)

/// Runs `statement` when `expression` gives a failure, which it sees as vyrFailure.
#define VYR_DETAIL_IF_FAILED(expression, ...)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::vyr::result_t vyrFailure = (expression); ::vyr::FAILED(vyrFailure))                                \
            __VA_ARGS__;                                                                                               \
    } while (false)

/// VYR_RETURN when `expression` gives a failure.
#define VYR_RETURN_IF_FAILED(tracer, expression, ...)                                                                  \
    VYR_DETAIL_IF_FAILED(expression, VYR_RETURN(tracer, vyrFailure, __VA_ARGS__))

/// Returns a failure of `expression` without a trace.
#define VYR_PASS_IF_FAILED(...) VYR_DETAIL_IF_FAILED((__VA_ARGS__), return vyrFailure)

/// Returns a failure of `expression` and traces the expression's own text with its place.
#define VYR_RETURN_IF_CHECK_FAILED(tracer, expression)                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::vyr::result_t vyrFailure = (expression); ::vyr::FAILED(vyrFailure))                                \
        {                                                                                                              \
            VYR_TRACE_ERROR(tracer, (::vyr::detail::CheckFailureText{VYR_HERE, #expression, "VYR_SUCCEEDED(_result)"}) \
                                        << "result = " << ::vyr::FormatResult(vyrFailure));                            \
            return vyrFailure;                                                                                         \
        }                                                                                                              \
    } while (false)

/// Traces "Result:code message" when `expression` gives a failure, and goes on.
#define VYR_TRACE_IF_FAILED(tracer, level, expression, ...)                                                            \
    VYR_DETAIL_IF_FAILED(expression,                                                                                   \
                         VYR_TRACE(tracer, ::vyr::TraceLevel::level,                                                   \
                                   "Result:" << ::vyr::FormatResult(vyrFailure) << " " __VA_OPT__(<< __VA_ARGS__)))

/// Traces "Result: value. message" at Error. The value prints as its type does: a code as a signed decimal number.
#define VYR_TRACE_RESULT(tracer, value, ...)                                                                           \
    VYR_TRACE_ERROR(tracer, "Result: " << (value) << ". " __VA_OPT__(<< __VA_ARGS__))

/// The same, and returns the value, which may be of any type.
#define VYR_RETURN_RESULT(tracer, value, ...)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        const auto vyrValue = (value);                                                                                 \
        VYR_TRACE_RESULT(tracer, vyrValue, __VA_ARGS__);                                                               \
        return vyrValue;                                                                                               \
    } while (false)
