#include <vyr/manage_exception.h>

#include <vyr/service_locator.h>

#include <stdexcept>
#include <typeinfo>

namespace vyr {
namespace {

/// An exception must never be taken for a success.
result_t FailureOf(const exception& error) noexcept
{
    const result_t result = detail::GetExceptionResult(error);
    return FAILED(result) ? result : errExceptionWithSuccessfulResultCode;
}

template <class Kind>
bool Is(const std::exception& error) noexcept
{
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

result_t ResultOf(const std::exception& error) noexcept
{
    if (Is<Exception>(error) && !Is<ResultCodeException>(error))
        return errExceptionHasNoResultCode;
    if (Is<exception>(error))
        return FailureOf(static_cast<const exception&>(error));
    if (Is<std::bad_alloc>(error))
        return errOutOfMemory;
    if (Is<std::bad_cast>(error))
        return errBadCast;
    if (Is<std::length_error>(error))
        return errInvalidSize;
    if (Is<std::out_of_range>(error))
        return errOutOfRange;
    if (Is<std::invalid_argument>(error))
        return errInvalidArgument;
    return errExceptionHasNoResultCode;
}

/// The text is given up when there is no memory to build it; the code still gets through.
template <class Text>
void TryWrite(TextStream* stream, const Text& text) noexcept
try
{
    if (stream)
        *stream << text;
}
catch (...)
{}

std::exception_ptr NestedIn(const std::exception_ptr& error) noexcept
try
{
    std::rethrow_exception(error);
}
catch (const std::nested_exception& outer)
{
    return outer.nested_ptr();
}
catch (...)
{
    return nullptr;
}

/// Returns the code of the outermost exception.
result_t WriteChain(TextStream& stream, const std::exception_ptr& error) noexcept
{
    const result_t result = detail::ResultFromExceptionPtr(error, &stream);
    if (!error)
        return result;
    for (std::exception_ptr inner = NestedIn(error); inner; inner = NestedIn(inner))
        detail::ResultFromExceptionPtr(inner, &stream);
    return result;
}

} // namespace

result_t detail::ResultFromExceptionPtr(const std::exception_ptr& error, TextStream* stream) noexcept
try
{
    if (!error)
        return errNoCurrentException;
    std::rethrow_exception(error);
}
catch (const std::exception& known)
{
    TryWrite(stream, known);
    return ResultOf(known);
}
catch (...)
{
    TryWrite(stream, "unknown exception");
    return errUnknownException;
}

TextStream& operator<<(TextStream& stream, const std::exception_ptr& error)
{
    WriteChain(stream, error);
    return stream;
}

result_t ManageException(ITracer* tracer, const char* label) noexcept
{
    TraceRecord record(tracer, TraceLevel::Error);
    if (!record.IsOpen())
        return ManageException();

    TraceStream stream(record);
    if (label)
        stream << label << " ";
    return WriteChain(stream, std::current_exception());
}

result_t ManageException(IServiceLocator* locator, const char* label) noexcept
{
    return ManageException(GetTracerNoThrow(locator).get(), label);
}

result_t ManageException() noexcept
{
    return detail::ResultFromExceptionPtr(std::current_exception(), nullptr);
}

} // namespace vyr
