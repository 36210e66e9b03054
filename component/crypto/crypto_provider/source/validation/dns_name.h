// Small operations on DNS names that host matching and name constraints share.
#pragma once

#include <algorithm>
#include <string_view>

namespace crypto::crypto_provider::certificate {

/// The characters of a host name: those of RFC 1123 labels, the dot between them and the underscore of real hosts.
constexpr std::string_view kHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

constexpr bool ConsistsOf(std::string_view text, std::string_view characters) noexcept
{
    return text.find_first_not_of(characters) == text.npos;
}

/// Drops the one dot that marks an absolute name.
constexpr std::string_view WithoutTrailingDot(std::string_view name) noexcept
{
    return name.ends_with('.') ? name.substr(0, name.size() - 1) : name;
}

struct HostLabels
{
    std::string_view label;
    /// From the first dot on; empty when there is none.
    std::string_view rest;
};

constexpr HostLabels SplitFirstLabel(std::string_view name) noexcept
{
    const size_t dot = std::min(name.find('.'), name.size());
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace crypto::crypto_provider::certificate
