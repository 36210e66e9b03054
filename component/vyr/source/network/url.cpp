/*
 * Splits a URL into scheme, user information, host, port, path, query and fragment. `ParseUrl`
 * works from left to right, and each helper cuts what it has recognised off the front of a shared
 * view, so the order of the steps matters. `TakeScheme` decides whether an authority comes next;
 * if so, `ParseAuthority` handles the text up to the path. Contradictory parts, such as a port
 * without a host, raise `UrlSyntaxError`.
 */
#include <vyr/network/url.h>
#include <vyr/text/ascii.h>
#include <vyr/text/scan.h>

#include <algorithm>

namespace vyr::network {
namespace {

constexpr std::string_view kUrlPrefix = "url:";
constexpr std::string_view kDelimiters = ":?/@#";
constexpr std::string_view kAuthorityStart = "//";

bool IsDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) noexcept
{
    return text::to_lower_ascii(c) >= 'a' && text::to_lower_ascii(c) <= 'z';
}

/// RFC 3986 §3.1.
bool IsValidScheme(std::string_view name) noexcept
{
    return !name.empty() && IsLetter(name.front()) && std::all_of(name.begin(), name.end(), [](char c) {
        return IsLetter(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

/// Whether the text after the first colon makes that the colon of "host:port" or of "user:password@host".
bool IsColonInAuthority(std::string_view afterColon) noexcept
{
    // `take_until` also shortens `afterColon`, so the tests below look at what follows the word.
    // In "localhost:8080/x" the word is "8080" and "/x" remains, which makes it a port; in
    // "user:pw@host" the remainder starts with '@'. An empty word counts as a port too.
    const std::string_view word = text::take_until(afterColon, afterColon.find_first_of(kDelimiters));
    if (afterColon.empty() || afterColon.starts_with('/'))
        return std::all_of(word.begin(), word.end(), IsDigit);
    return afterColon.starts_with('@');
}

/// Cuts off the slashes after "file:" and tells whether an authority follows. Four and more start a network path.
bool TakeFileSlashes(std::string_view& rest) noexcept
{
    constexpr std::size_t kSlashesBeforeLocalPath = 3;
    // When `rest` is empty or all slashes the search gives npos, which the minimum turns into the
    // length.
    const std::size_t slashes = std::min(rest.find_first_not_of('/'), rest.size());
    rest.remove_prefix(slashes <= kSlashesBeforeLocalPath ? slashes : kAuthorityStart.size());
    return slashes == kAuthorityStart.size();
}

/// Cuts off the scheme, if there is one, and tells whether an authority follows.
bool TakeScheme(std::string_view& url, UrlParts& parts) noexcept
{
    // Work is done on a copy, so that each early return leaves `url` whole for `ParseAuthority`.
    std::string_view rest = url;
    const std::string_view name = text::take_until(rest, rest.find_first_of(kDelimiters));
    if (!text::skip_prefix(rest, ":"))
        return true;

    bool hasAuthority = false;
    if (text::iequals(name, "file"))
    {
        hasAuthority = TakeFileSlashes(rest);
    }
    else if (!text::iequals(name, "mailto") && !text::iequals(name, "blob"))
    {
        hasAuthority = text::skip_prefix(rest, kAuthorityStart);
        // "localhost:8080" has a port and "[::1]:80" starts with no valid scheme name, so both are
        // read as an authority without a scheme.
        if (!hasAuthority && (IsColonInAuthority(rest) || !IsValidScheme(name)))
            return true;
    }
    parts.scheme = name;
    url = rest;
    return hasAuthority;
}

void ParseUserInformation(std::string_view information, UrlParts& parts)
{
    parts.user = text::take_until(information, information.find(':'));
    parts.hasEmptyUser = parts.user.empty();
    // Tells "user:@host", with an empty password, from "user@host", with none.
    parts.hasEmptyPassword = text::skip_prefix(information, ":") && information.empty();
    parts.password = information;
    if (parts.user.empty() && !parts.password.empty())
        throw UrlSyntaxError("URL string can not contain password without a user name");
}

void ParseAuthority(std::string_view authority, UrlParts& parts)
{
    // The last '@' ends the user information, so a password may contain '@' itself: "u:p@q@h" has
    // the password "p@q".
    if (const std::size_t at = authority.rfind('@'); at != authority.npos)
    {
        ParseUserInformation(authority.substr(0, at), parts);
        authority.remove_prefix(at + 1);
    }

    const std::size_t bracket = authority.find(']');
    if (authority.starts_with('[') && bracket == authority.npos)
        throw UrlSyntaxError("Host name is specified the IPv6 address, which is not closed by ']'");
    // The brackets stay part of the host, and the colons between them do not start a port:
    // "[::1]:80" gives "[::1]" and "80".
    parts.host = text::take_until(authority, authority.starts_with('[') ? bracket + 1 : authority.find(':'));

    if (text::skip_prefix(authority, ":"))
    {
        parts.port = authority;
        if (parts.port.empty() && parts.scheme.empty())
            throw UrlSyntaxError(
                "If URL without scheme contains a colon after host it must contain a port after colon");
    }
    if (parts.host.empty() && !parts.port.empty())
        throw UrlSyntaxError("URL string can not contain port without a host name or address");
    if (parts.host.empty() && !parts.user.empty())
        throw UrlSyntaxError("URL string con not contain user information without a host name or address");
}

} // namespace

UrlParts ParseUrl(std::string_view url)
{
    UrlParts parts;
    if (url.empty())
        return parts;
    if (text::istarts_with(url, kUrlPrefix))
        url.remove_prefix(kUrlPrefix.size());

    if (TakeScheme(url, parts))
    {
        if (url.empty())
            throw UrlSyntaxError("No authority information or path present after URL scheme");
        ParseAuthority(text::take_until(url, url.find_first_of("/?#")), parts);
        text::skip_prefix(url, "/");
    }

    parts.path = text::take_until(url, url.find_first_of("?#"));
    if (text::skip_prefix(url, "?"))
    {
        parts.query = text::take_until(url, url.find('#'));
        parts.hasEmptyQuery = parts.query.empty();
    }
    // The flag is set only when a '#' is present with nothing after it; a URL without '#' leaves
    // it false.
    parts.hasEmptyFragment = text::skip_prefix(url, "#") && url.empty();
    parts.fragment = url;
    return parts;
}

} // namespace vyr::network
