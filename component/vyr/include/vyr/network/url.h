// Splitting a URL into its components, leniently: also "example.com:80/a" is one.
#pragma once

#include <stdexcept>
#include <string_view>

namespace vyr::network {

class UrlSyntaxError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

/// Views into the parsed text, not decoded; an absent component is empty.
struct UrlParts
{
    std::string_view scheme;
    std::string_view user;
    std::string_view password;
    /// An IPv6 address keeps its brackets.
    std::string_view host;
    std::string_view port;
    /// Without the slash that ends the authority.
    std::string_view path;
    std::string_view query;
    std::string_view fragment;

    // The delimiter is there, but no text.
    bool hasEmptyUser = false;
    bool hasEmptyPassword = false;
    bool hasEmptyQuery = false;
    bool hasEmptyFragment = false;
};

/// Throws UrlSyntaxError for a malformed authority.
UrlParts ParseUrl(std::string_view url);

} // namespace vyr::network
