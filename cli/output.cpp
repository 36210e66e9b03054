#include "output.h"

#include <host/clock.h>
#include <vyr/format.h>
#include <vyr/text/code_point.h>
#include <vyr/text/encoding.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <iterator>

namespace cli {
namespace {

constexpr std::size_t kSignerWidth = 32;

/// C0, DEL, C1, and the marks that reorder the text around them.
bool IsControl(char32_t codePoint) noexcept
{
    return codePoint < U' ' || (codePoint >= U'\x7F' && codePoint <= U'\x9F') ||
           (codePoint >= U'\x202A' && codePoint <= U'\x202E') || (codePoint >= U'\x2066' && codePoint <= U'\x2069');
}

/// A control character becomes '?'. A stray byte, one that is no part of UTF-8, stays as it is, since a file's name
/// is the bytes that name it; only a stray byte from 0x80 to 0x9F becomes '?', as a terminal of eight-bit characters
/// takes it for a control.
std::string Printable(std::string_view text, std::size_t& width)
{
    constexpr unsigned char kFirstEightBitControl = 0x80;
    constexpr unsigned char kLastEightBitControl = 0x9F;
    std::string printable;
    width = 0;
    for (const char* next = text.data(); next != text.data() + text.size(); ++width)
    {
        char32_t codePoint = 0;
        const std::size_t length = vyr::text::utf8::decode_code_point(next, text.data() + text.size(), codePoint);
        const auto byte = static_cast<unsigned char>(*next);
        if (length == 0)
            printable += byte >= kFirstEightBitControl && byte <= kLastEightBitControl ? '?' : *next;
        else
            printable.append(IsControl(codePoint) ? "?" : std::string_view(next, length));
        next += std::max<std::size_t>(length, 1);
    }
    return printable;
}

std::string Column(std::string_view text, std::size_t width)
{
    std::size_t length = 0;
    const std::string printable = Printable(text, length);
    return printable + std::string(width - std::min(width, length), ' ') + "  ";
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
    std::size_t width = 0;
    return Printable(text, width);
}

std::string ListChoices(const std::vector<std::string>& names)
{
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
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

namespace {

bool IsUtf8(const std::string& text)
{
    try
    {
        (void)nlohmann::ordered_json(text).dump();
        return true;
    }
    catch (const nlohmann::ordered_json::type_error&)
    {
        return false;
    }
}

std::string ToHex(const std::string& text)
{
    return std::string(vyr::text::BytesToHexString(vyr::AsBytes(text)).view());
}

/// JSON holds only UTF-8. A text that is not, such as a file's name, has U+FFFD in place of each stray byte, and its
/// bytes follow in hexadecimal under the member's name with kBytesSuffix behind it, where a list has them for each.
void AddExactBytes(nlohmann::ordered_json& object, const std::string& name, const Report::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value); text && !IsUtf8(*text))
        object[name + kBytesSuffix] = ToHex(*text);
    if (const auto* list = std::get_if<std::vector<std::string>>(&value);
        list && !std::all_of(list->begin(), list->end(), &IsUtf8))
    {
        std::vector<std::string> bytes;
        std::transform(list->begin(), list->end(), std::back_inserter(bytes), &ToHex);
        object[name + kBytesSuffix] = bytes;
    }
}

} // namespace

std::string Report::ToJson() const
{
    nlohmann::ordered_json object;
    for (const auto& member : members_)
    {
        std::visit([&](const auto& value) { object[member.first] = value; }, member.second);
        AddExactBytes(object, member.first, member.second);
    }
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void Output::Print(const Report& report, std::string_view line) const
{
    // At once, so that a reader of a pipe has each line as soon as it is known, whatever the module's teardown does.
    std::cout << (json_ ? report.ToJson() : std::string(line)) << '\n' << std::flush;
}

void Output::PrintVerdict(const Report& report, bool trusted, std::string_view verdict, std::string_view signer,
                          std::string_view subject)
{
    Print(report,
          Column(verdict, verdictWidth_) + Column(signer.empty() ? "-" : signer, kSignerWidth) + Printable(subject));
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
