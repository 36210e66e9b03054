/*
 * Reads the text of a Cache-Control header into a CacheControl and prints one back, both driven by
 * a single table that ties each name to a member. ParseCacheControl cuts a name, a value and a
 * comma off the front of the text in each round and lets Apply set the member. A malformed text
 * yields nothing at all, not the directives read so far.
 */
#include "http_cache/cache_control.h"

#include <vyr/text/ascii.h>
#include <vyr/text/scan.h>

#include <charconv>
#include <utility>

namespace crypto::chain_verifier {
namespace {

using vyr::text::skip_prefix;
using vyr::text::take_until;

/// RFC 7230 §3.2.6.
constexpr std::string_view kTokenCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";

// Apply and the printing pick the member by testing `flag` first, so a row must have exactly one
// pointer set.
struct Directive
{
    std::string_view name;
    /// One of these two.
    std::optional<std::uint64_t> CacheControl::*seconds;
    bool CacheControl::*flag;
};

/// In the order in which they are printed.
constexpr Directive kDirectives[] = {
    {"max-age", &CacheControl::maxAge, nullptr},
    {"must-revalidate", nullptr, &CacheControl::mustRevalidate},
    {"no-cache", nullptr, &CacheControl::noCache},
    {"no-store", nullptr, &CacheControl::noStore},
    {"stale-if-error", &CacheControl::staleIfError, nullptr},
    {"stale-while-revalidate", &CacheControl::staleWhileRevalidate, nullptr},
};

void SkipWhiteSpace(std::string_view& text) noexcept
{
    take_until(text, text.find_first_not_of(" \t"));
}

/// Cuts off `mark`, if it comes next, with the white space around it.
bool SkipMark(std::string_view& text, std::string_view mark) noexcept
{
    SkipWhiteSpace(text);
    const bool found = skip_prefix(text, mark);
    SkipWhiteSpace(text);
    return found;
}

/// Nothing when a quote is left open. A backslash escapes nothing.
std::optional<std::string_view> TakeValue(std::string_view& text) noexcept
{
    if (!skip_prefix(text, "\""))
        return take_until(text, text.find_first_of(", \t"));
    // A quoted value may hold commas and blanks: from `"a, b", no-store` this takes `a, b`. If no
    // closing quote follows, the skip below fails.
    const std::string_view value = take_until(text, text.find('"'));
    return skip_prefix(text, "\"") ? std::optional(value) : std::nullopt;
}

// Unknown names are ignored, and so is the value of a flag. An unreadable number leaves the member
// unset for a later one: after `max-age=x, max-age=5, max-age=7` it is 5.
void Apply(std::string_view name, std::string_view value, CacheControl& control) noexcept
{
    for (const Directive& directive : kDirectives)
    {
        if (!vyr::text::iequals(name, directive.name))
            continue;
        if (directive.flag)
            control.*directive.flag = true;
        else if (!(control.*directive.seconds))
            control.*directive.seconds = ParseDeltaSeconds(value);
    }
}

} // namespace

std::optional<std::uint64_t> ParseDeltaSeconds(std::string_view text) noexcept
{
    std::uint64_t seconds = 0;
    const std::from_chars_result parsed = std::from_chars(text.begin(), text.end(), seconds);
    // The end check rejects `60s`, where parsing stops at the `s`. Empty text and numbers above 64
    // bits fail through `ec`.
    return parsed.ec == std::errc{} && parsed.ptr == text.end() ? std::optional(seconds) : std::nullopt;
}

std::optional<CacheControl> ParseCacheControl(std::string_view text, CacheControl earlier) noexcept
{
    SkipWhiteSpace(text);
    while (!text.empty())
    {
        const std::string_view name = take_until(text, text.find_first_not_of(kTokenCharacters));
        // A directive without `=` gets an empty value, which is no error; only an open quote gives
        // nothing.
        const std::optional<std::string_view> value = SkipMark(text, "=") ? TakeValue(text) : std::string_view();
        const bool endsInComma = SkipMark(text, ",") && text.empty();
        // The check for an empty name also ends the loop, since every further round has then
        // consumed at least one character. It rejects `a,,b`.
        if (name.empty() || !value || endsInComma)
            return std::nullopt;
        Apply(name, *value, earlier);
    }
    return earlier;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CacheControl& control)
{
    // The first exchange yields the empty text and later ones the comma, so only printed
    // directives are separated.
    const char* separator = "";
    for (const Directive& directive : kDirectives)
    {
        if (directive.flag && control.*directive.flag)
            stream << std::exchange(separator, ", ") << directive.name;
        else if (directive.seconds && control.*directive.seconds)
            stream << std::exchange(separator, ", ") << directive.name << "=" << *(control.*directive.seconds);
    }
    return stream;
}

} // namespace crypto::chain_verifier
