#include "output.h"

#include <host/clock.h>
#include <vyr/text/encoding.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

namespace cli {
namespace {

constexpr std::size_t kVerdictWidth = 11;
constexpr std::size_t kSignerWidth = 32;

std::string Column(std::string_view text, std::size_t width)
{
    const std::string printable = Printable(text);
    const std::size_t length = vyr::text::ToUtf16(printable).size();
    return printable + std::string(width - std::min(width, length), ' ') + "  ";
}

/// C0, DEL, C1, and the marks that reorder the text around them.
bool IsControl(char16_t unit) noexcept
{
    return unit < u' ' || (unit >= u'\x7F' && unit <= u'\x9F') || (unit >= u'\x202A' && unit <= u'\x202E') ||
           (unit >= u'\x2066' && unit <= u'\x2069');
}

} // namespace

std::string Hex(std::uint32_t value)
{
    char text[sizeof "0x00000000"];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string ToText(std::u16string_view text)
{
    return std::string(vyr::text::ToUtf8(text).view());
}

std::string Printable(std::string_view text)
{
    vyr::u16string_t wide = vyr::text::ToUtf16(text);
    std::replace_if(wide.begin(), wide.end(), IsControl, u'?');
    return ToText(wide);
}

void PrintError(std::string_view message)
{
    std::cerr << "vyrcheck: " << Printable(message) << '\n';
}

Report& Report::Add(const char* name, Value value)
{
    members_.emplace_back(name, std::move(value));
    return *this;
}

Report& Report::AddText(const char* name, std::string text)
{
    return text.empty() ? *this : Add(name, std::move(text));
}

Report& Report::AddTime(const char* name, vyr::datetime::TimeValue time)
{
    return time == vyr::datetime::TimeValue() ? *this : Add(name, host::FormatTime(time));
}

std::string Report::ToJson() const
{
    nlohmann::ordered_json object;
    for (const auto& member : members_)
        std::visit([&](const auto& value) { object[member.first] = value; }, member.second);
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Output::Print(const Report& report, std::string_view line) const
{
    std::cout << (json_ ? report.ToJson() : std::string(line)) << '\n';
}

void Output::PrintVerdict(const Report& report, bool trusted, std::string_view verdict, std::string_view signer,
                          std::string_view subject)
{
    Print(report,
          Column(verdict, kVerdictWidth) + Column(signer.empty() ? "-" : signer, kSignerWidth) + Printable(subject));
    status_ = std::max(status_, trusted ? kExitTrusted : kExitNotTrusted);
}

void Output::PrintFailure(const Report& report, std::string_view message)
{
    if (json_)
        Print(report, {});
    PrintError(message);
    status_ = kExitError;
}

} // namespace cli
