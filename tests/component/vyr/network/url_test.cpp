/*
 * Tests ParseUrl by joining its eight components into one string that is compared with a table,
 * then with inputs it must refuse by throwing UrlSyntaxError. The joined form cannot tell an empty
 * component from an absent one, so the flags for these are checked separately.
 */
#include <gtest/gtest.h>
#include <vyr/network/url.h>

namespace vyr::network {
namespace {

std::string Split(std::string_view url)
{
    const UrlParts parts = ParseUrl(url);
    std::string joined;
    for (const std::string_view text :
         {parts.scheme, parts.user, parts.password, parts.host, parts.port, parts.path, parts.query, parts.fragment})
        joined.append(text).append("|");
    return joined;
}

TEST(Url, IsSplitIntoItsComponents)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "||||||||"},
        {"URL:https://me:a@b@[::1]:8/c/d?e#f?g", "https|me|a@b|[::1]|8|c/d|e|f?g|"},
        {"http://example.com:", "http|||example.com|||||"},
        {"example.com:80/a", "|||example.com|80|a|||"},
        {"me:secret@example.com", "|me|secret|example.com|||||"},
        {"example.com/http://a", "|||example.com||http://a|||"},
        {"MailTo:me@example.com", "MailTo|||||me@example.com|||"},
        {"urn:isbn:1", "urn|||||isbn:1|||"},
        {"file://server/a", "file|||server||a|||"},
        {"file:///a", "file|||||a|||"},
        {"file:////server/a", "file|||||//server/a|||"},
    };
    for (const auto& [url, parts] : cases)
        EXPECT_EQ(Split(url), parts) << url;

    const UrlParts empty = ParseUrl("http://:@a?#");
    EXPECT_TRUE(empty.hasEmptyUser && empty.hasEmptyPassword && empty.hasEmptyQuery && empty.hasEmptyFragment);
}

TEST(Url, WithAMalformedAuthorityIsRefused)
{
    for (const char* url : {"http://", "http://:a@b", "http://[::1/a", "a:", "http://:80", "http://me@/a"})
        EXPECT_THROW(ParseUrl(url), UrlSyntaxError) << url;
}

} // namespace
} // namespace vyr::network
