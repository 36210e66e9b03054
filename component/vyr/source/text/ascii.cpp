/*
 * Compares narrow and UTF-16 text without regard to ASCII case. Units are compared one by one
 * after `to_lower_ascii`, so no locale plays a part.
 */
#include <vyr/text/ascii.h>

#include <algorithm>

namespace vyr::text {

namespace {

template <class View>
bool EqualIgnoringCase(View left, View right) noexcept
{
    // With both ends given, texts of different length are unequal and neither is read past its
    // end.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](auto a, auto b) { return to_lower_ascii(a) == to_lower_ascii(b); });
}

template <class View>
bool EndsIgnoringCase(View text, View suffix) noexcept
{
    // The length test must come first, or the subtraction would wrap.
    return text.size() >= suffix.size() && EqualIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace

bool iequals(string_view left, string_view right) noexcept
{
    return EqualIgnoringCase(left, right);
}

bool iequals(u16string_view left, u16string_view right) noexcept
{
    return EqualIgnoringCase(left, right);
}

bool istarts_with(string_view text, string_view prefix) noexcept
{
    // `substr` stops at the end of a shorter text, whose length then differs from the prefix.
    return EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool iends_with(string_view text, string_view suffix) noexcept
{
    return EndsIgnoringCase(text, suffix);
}

bool iends_with(u16string_view text, u16string_view suffix) noexcept
{
    return EndsIgnoringCase(text, suffix);
}

} // namespace vyr::text
