// Comparing and assembling text where only the ASCII letters have a case.
#pragma once

#include <vyr/string.h>

namespace vyr::text {

template <class Char>
constexpr Char to_lower_ascii(Char unit) noexcept
{
    return unit >= 'A' && unit <= 'Z' ? static_cast<Char>(unit - 'A' + 'a') : unit;
}

constexpr int compare_unit(char16_t left, char16_t right) noexcept
{
    return left == right ? 0 : left < right ? -1 : 1;
}

bool iequals(string_view left, string_view right) noexcept;
bool iequals(u16string_view left, u16string_view right) noexcept;
bool istarts_with(string_view text, string_view prefix) noexcept;
bool iends_with(string_view text, string_view suffix) noexcept;
bool iends_with(u16string_view text, u16string_view suffix) noexcept;

/// The last element that satisfies `predicate`, or the end of the range.
template <class Range, class Predicate>
constexpr auto rfind_if(const Range& range, Predicate predicate)
{
    for (auto position = range.end(); position != range.begin();)
    {
        if (predicate(*--position))
            return position;
    }
    return range.end();
}

/// The texts joined, with one allocation.
template <class... Texts>
string_t concat(const Texts&... texts)
{
    string_t joined;
    joined.reserve((string_view(texts).size() + ...));
    (joined.append(string_view(texts)), ...);
    return joined;
}

} // namespace vyr::text
