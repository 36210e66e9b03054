// Reading a text from its front.
#pragma once

#include <string_view>

namespace vyr::text {

/// Cuts off and returns the text before `end`; all of it when `end` is the "not found" of a search.
constexpr std::string_view take_until(std::string_view& text, std::size_t end) noexcept
{
    const std::string_view taken = text.substr(0, end);
    text.remove_prefix(taken.size());
    return taken;
}

/// Cuts off `prefix` if the text starts with it.
constexpr bool skip_prefix(std::string_view& text, std::string_view prefix) noexcept
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace vyr::text
