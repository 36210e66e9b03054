#include <crypto/result_texts/result_texts.h>
#include <host/error.h>
#include <os/error.h>
#include <vyr/format.h>
#include <vyr/host_native_io.h>

#include <array>
#include <span>

namespace host {
namespace {

using crypto::ResultText;

/// The system's error numbers that the framework passes on wrapped, having no code of its own for them.
const std::array<ResultText, 4>& WrappedSystemTexts()
{
    const auto wrap = [](os::Error error) { return vyr::ResultFromWin32Error(static_cast<std::uint32_t>(error)); };
    static const std::array<ResultText, 4> texts = {{
        {wrap(os::Error::TooManyOpenFiles), "Too many open files"},
        {wrap(os::Error::NotSameDevice), "Not the same device"},
        {wrap(os::Error::NegativeSeek), "Negative seek"},
        {wrap(os::Error::FileTooLarge), "File too large"},
    }};
    return texts;
}

const ResultText* Find(std::span<const ResultText> table, vyr::result_t code) noexcept
{
    for (const ResultText& row : table)
    {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

std::string_view ToText(vyr::result_t code)
{
    // The framework's own codes lie in other facilities; this one wraps the system's error number in its low half.
    constexpr std::uint32_t kSystemErrorFacility = 7;
    if (const std::string_view text = crypto::ComponentResultText(code); !text.empty())
        return text;
    if (const ResultText* row = Find(WrappedSystemTexts(), code))
        return row->text;
    return vyr::ResultFacility(code) == kSystemErrorFacility ? "System error" : vyr::ResultCodeToText(code);
}

} // namespace

std::string DescribeResult(vyr::result_t code)
{
    return vyr::Format(vyr::ResultCodeFormat{code, &ToText}).c_str();
}

Error::Error(vyr::result_t code, const std::string& subject)
    : std::runtime_error(subject + ": " + DescribeResult(code)), code_(code)
{}

Error::Error(vyr::result_t code, const std::string& message, Whole) : std::runtime_error(message), code_(code) {}

void Check(vyr::result_t code, const std::string& subject)
{
    if (vyr::FAILED(code))
        throw Error(code, subject);
}

} // namespace host
