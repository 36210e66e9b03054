#include <vyr/exception.h>

#include "exception_data.h"

#include <vyr/text/encoding.h>

#include <cstdio>
#include <cstdlib>

namespace vyr {
namespace {

template <class T>
const T* FindPropertyOfType(const exception& error, std::string_view name) noexcept
{
    const types::typed_value_t* value = error.FindProperty(name);
    return value ? value->get<T>() : nullptr;
}

} // namespace

exception::exception(SourceLocation location) noexcept : location_(location) {}

exception::exception(SourceLocation location, std::string_view message)
    : location_(location), data_(detail::ExceptionData::Create(message, detail::CallStack::Capture()))
{}

exception::exception(const exception& other) noexcept = default;
exception& exception::operator=(const exception& other) noexcept = default;
exception::~exception() = default;

const char* exception::what() const noexcept
{
    return data_ ? data_->Description(location_) : "Unknown exception";
}

std::string_view exception::NarrowMessage() const noexcept
{
    return data_ ? std::string_view(data_->Message()) : std::string_view();
}

void exception::SetProperty(std::string_view name, types::typed_value_t value)
{
    if (!data_)
        data_ = detail::ExceptionData::Create({}, {});
    data_->SetProperty(name, std::move(value));
}

const types::typed_value_t* exception::FindProperty(std::string_view name) const noexcept
{
    return data_ ? data_->FindProperty(name) : nullptr;
}

Exception::Exception(SourceLocation location, std::u16string_view message) : exception(location), message_(message) {}

Exception::Exception(SourceLocation location, std::string_view narrowMessage) : exception(location, narrowMessage) {}

u16string_t Exception::GetMessage() const
{
    return message_;
}

ResultCodeException::ResultCodeException(SourceLocation location, result_t result, std::u16string_view message)
    : ExceptionBase(location, message)
{
    SetResult(result);
}

ResultCodeException::ResultCodeException(SourceLocation location, std::string_view narrowMessage, result_t result)
    : ExceptionBase(location, narrowMessage)
{
    SetResult(result);
}

result_t ResultCodeException::GetResult() const noexcept
{
    return detail::GetExceptionResult(*this);
}

void ResultCodeException::SetResult(result_t result)
{
    SetProperty(kResultProperty, types::typed_value_t(result));
}

u16string_t ResultCodeException::GetMessage() const
{
    u16string_t message = Exception::GetMessage();
    if (!message.empty())
        message += u": ";
    message += text::ToUtf16(Format(FormatResult(GetResult())));
    return message;
}

TextStream& operator<<(TextStream& stream, const std::exception& error)
{
    if (const auto* withMessage = dynamic_cast<const Exception*>(&error))
        return stream << *withMessage;
    return stream << error.what();
}

TextStream& operator<<(TextStream& stream, const Exception& error)
{
    return stream << error.GetMessage() << ". At " << error.Location().file << "(" << error.Location().line << ") ";
}

namespace detail {

result_t GetExceptionResult(const exception& error) noexcept
{
    if (const auto* result = FindPropertyOfType<result_t>(error, kResultProperty))
        return *result;
    if (const auto* osError = FindPropertyOfType<std::uint32_t>(error, kOsResultProperty))
        return ResultFromWin32Error(*osError);
    return errExceptionHasNoResultCode;
}

u16string_t FormatCheckMessage(const StringStream& message)
{
    return text::Cast(std::string_view(message.str()));
}

void RaiseFatalException(const char* text) noexcept
{
    constexpr unsigned kFatalExceptionCode = 0x42849FD0;
    std::fprintf(stderr, "fatal exception 0x%08x: %s\n", kFatalExceptionCode, text);
    std::abort();
}

} // namespace detail
} // namespace vyr
