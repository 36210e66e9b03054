// The exceptions that carry errors inside a component, and the checks that throw them.
#pragma once

#include <vyr/format.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/result.h>
#include <vyr/source_location.h>
#include <vyr/string.h>

#include <exception>

namespace vyr {

namespace types {
class typed_value_t;
}

namespace detail {
class ExceptionData;
}

inline constexpr std::string_view kResultProperty = "vyr.result";
inline constexpr std::string_view kOsResultProperty = "os.result";
inline constexpr std::string_view kIidProperty = "vyr.iid";
inline constexpr std::string_view kServiceKeyProperty = "vyr.serviceKey";
inline constexpr std::string_view kClsidProperty = "vyr.clsid";

/// The root of the family. Copies share the message, the call stack and the properties.
class exception : public std::exception
{
public:
    explicit exception(SourceLocation location) noexcept;
    /// Also captures the call stack.
    exception(SourceLocation location, std::string_view message);

    exception(const exception& other) noexcept;
    exception& operator=(const exception& other) noexcept;
    ~exception() override;

    /// The whole description: location, message, properties and call stack.
    const char* what() const noexcept override;

    SourceLocation Location() const noexcept { return location_; }
    std::string_view NarrowMessage() const noexcept;

    /// Replaces the value of a known name; a new name goes to the end.
    void SetProperty(std::string_view name, types::typed_value_t value);
    const types::typed_value_t* FindProperty(std::string_view name) const noexcept;

private:
    SourceLocation location_;
    intrusive_ptr<detail::ExceptionData> data_;
};

/// An exception with a UTF-16 message and no call stack.
class Exception : public exception
{
public:
    explicit Exception(SourceLocation location, std::u16string_view message = {});

    virtual u16string_t GetMessage() const;

protected:
    /// Captures the call stack and leaves the UTF-16 message empty.
    Exception(SourceLocation location, std::string_view narrowMessage);

private:
    u16string_t message_;
};

/// Gives `Derived` the constructors of `Base`.
template <class Derived, class Base>
class ExceptionBase : public Base
{
public:
    using Base::Base;
};

class CheckFailedException : public ExceptionBase<CheckFailedException, Exception>
{
public:
    using ExceptionBase::ExceptionBase;
};

class RuntimeError : public ExceptionBase<RuntimeError, Exception>
{
public:
    using ExceptionBase::ExceptionBase;
};

/// An exception that becomes its own result code at an interface.
class ResultCodeException : public ExceptionBase<ResultCodeException, Exception>
{
public:
    ResultCodeException(SourceLocation location, result_t result, std::u16string_view message = {});
    ResultCodeException(SourceLocation location, std::string_view narrowMessage, result_t result);

    result_t GetResult() const noexcept;
    void SetResult(result_t result);

    /// "message: 0x80000046 (Invalid argument)".
    u16string_t GetMessage() const override;
};

class InvalidArgumentException : public ExceptionBase<InvalidArgumentException, ResultCodeException>
{
public:
    explicit InvalidArgumentException(SourceLocation location, std::u16string_view message = {})
        : ExceptionBase(location, errInvalidArgument, message)
    {}
};

class CheckResultFailedException : public ExceptionBase<CheckResultFailedException, ResultCodeException>
{
public:
    using ExceptionBase::ExceptionBase;
};

class SystemException : public ExceptionBase<SystemException, ResultCodeException>
{
public:
    using ExceptionBase::ExceptionBase;
};

/// Each prints as it does in the trace of a managed exception.
TextStream& operator<<(TextStream& stream, const std::exception& error);
TextStream& operator<<(TextStream& stream, const Exception& error);
/// The exception and then those nested in it.
TextStream& operator<<(TextStream& stream, const std::exception_ptr& error);

namespace detail {

/// The "vyr.result" property, else the converted "os.result", else errExceptionHasNoResultCode.
result_t GetExceptionResult(const exception& error) noexcept;

/// Throws std::bad_cast for a message that is not UTF-8.
u16string_t FormatCheckMessage(const StringStream& message);

/// Ends the process on a value that cannot occur; no handler catches it.
[[noreturn]] void RaiseFatalException(const char* text) noexcept;

} // namespace detail
} // namespace vyr

// Below, a message is a chain of stream items, `"size=" << size`, and may be left out.

/// Throws `Type` from the given leading constructor arguments, in parentheses, and the message.
#define VYR_DETAIL_THROW(Type, arguments, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        ::vyr::StringStream vyrMessage;                                                                                \
        __VA_OPT__(vyrMessage << __VA_ARGS__;)                                                                         \
        throw Type(VYR_DETAIL_UNWRAP arguments, ::vyr::detail::FormatCheckMessage(vyrMessage));                        \
    } while (false)
#define VYR_DETAIL_UNWRAP(...) __VA_ARGS__

/// Throws an exception that takes a message: RuntimeError, InvalidArgumentException, CheckFailedException.
#define VYR_THROW(Type, ...) VYR_DETAIL_THROW(Type, (VYR_HERE), __VA_ARGS__)

/// Throws an exception that takes a code and a message: ResultCodeException, SystemException.
#define VYR_THROW_RESULT(Type, code, ...) VYR_DETAIL_THROW(Type, (VYR_HERE, code), __VA_ARGS__)

/// Throws CheckFailedException unless the condition holds.
#define VYR_CHECK(condition, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            VYR_THROW(::vyr::CheckFailedException, __VA_ARGS__);                                                       \
    } while (false)

/// Throws CheckResultFailedException with the failure that `expression` gives.
#define VYR_CHECK_RESULT(expression, ...)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::vyr::result_t vyrChecked = (expression); ::vyr::FAILED(vyrChecked))                                \
            VYR_THROW_RESULT(::vyr::CheckResultFailedException, vyrChecked, __VA_ARGS__);                              \
    } while (false)

#define VYR_DETAIL_THROW_IF_FAILED(Type, text, ...)                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::vyr::result_t vyrChecked = (__VA_ARGS__); ::vyr::FAILED(vyrChecked))                               \
            throw Type(VYR_HERE, text, vyrChecked);                                                                    \
    } while (false)

/// Two forms of VYR_CHECK_RESULT that have a fixed message and keep the call stack.
#define VYR_CHECK_EXPRESSION(...)                                                                                      \
    VYR_DETAIL_THROW_IF_FAILED(::vyr::CheckResultFailedException, "Expression failed", __VA_ARGS__)
#define VYR_THROW_IF_FAIL(...) VYR_DETAIL_THROW_IF_FAILED(::vyr::ResultCodeException, "VYR_THROW_IF_FAIL", __VA_ARGS__)
