/*
 * Tests how HTTP dates and caching headers are read, and how long a response then counts as fresh.
 * Header lists go through the parser, whose result is either printed for comparison or combined
 * with the request and response times into an expiration time. All dates are built around one
 * fixed moment, so expected values are plain differences in seconds.
 */
#include "http_cache/expiration_time.h"
#include "http_cache/http_date.h"

#include <gtest/gtest.h>

namespace crypto::chain_verifier {
namespace {

using namespace vyr::datetime;

/// 784111777 seconds after 1970, by `date -u`.
constexpr const char* kDate = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr TimeValue kTime = kUnixEpoch + TimeSpan(784111777, kTicksPerSecond);

TEST(HttpDate, ReadsOnlyTheFixedForm)
{
    EXPECT_EQ(ParseHttpDate(kDate), kTime);
    // A leap second is accepted but read as second 59.
    EXPECT_EQ(ParseHttpDate("Mon, 01 Jan 1970 00:00:60 GMT"), kUnixEpoch + TimeSpan(59, kTicksPerSecond));
    for (const char* text :
         {"Thu, 29 Feb 2024 23:59:59 GMT", "Tue, 29 Feb 2000 00:00:00 GMT", "Fri, 31 Dec 9999 23:59:59 GMT"})
        EXPECT_TRUE(ParseHttpDate(text)) << text;

    // Refused are other date layouts, changed case, stray spaces, days the calendar lacks (2100 is
    // no leap year), times before 1970, and fields out of range; second 61 fails where 60 passes.
    for (const char* text :
         {"", "0", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "sun, 06 Nov 1994 08:49:37 GMT",
          "Sun, 06 Nov 1994 08:49:37 gmt", "Sun, 06 Nov 1994 08:49:37 GMT ", "Sun,  6 Nov 1994 08:49:37 GMT",
          "Sun, 00 Nov 1994 08:49:37 GMT", "Sun, 31 Nov 1994 08:49:37 GMT", "Wed, 29 Feb 2023 00:00:00 GMT",
          "Mon, 29 Feb 2100 00:00:00 GMT", "Wed, 31 Dec 1969 23:59:59 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
          "Sun, 06 Nov 1994 08:60:00 GMT", "Sun, 06 Nov 1994 08:49:61 GMT", "Sun, 06 Nov 1994 -8:49:37 GMT"})
        EXPECT_FALSE(ParseHttpDate(text)) << text;
}

TEST(HttpResponseHeaders, KeepsWhatItCanRead)
{
    const auto control = [](std::string_view value) { return HttpHeader{"Cache-Control", value}; };
    const struct
    {
        // The first readable value wins: "+1" and 2^64 are skipped, 2^64 - 1 is kept, and the
        // later 1 is ignored. Directives are merged over several headers in the same way, so
        // max-age stays 10 while no-store is added. A broken list drops its whole header, whereas
        // an unreadable max-age drops only itself and leaves an empty set.
        HttpHeaders headers;
        const char* parsed;
    } cases[] = {
        {{{"Server", "x"}}, ""},
        {{{"age", "5"}, control("no-cache, MAX-AGE=60")}, "Age=5, Cache-Control={max-age=60, no-cache}"},
        {{{"Age", "+1"}, {"Age", "18446744073709551616"}, {"Age", "18446744073709551615"}, {"Age", "1"}},
         "Age=18446744073709551615"},
        {{control("max-age=10"), control("max-age=20, no-store")}, "Cache-Control={max-age=10, no-store}"},
        {{control("max-age=abc"), control(" \t")}, "Cache-Control={}"},
        {{control(R"(private="a, no-store" max-age = "7" must-revalidate)")},
         "Cache-Control={max-age=7, must-revalidate}"},
        {{control("stale-while-revalidate=1,stale-if-error=2")},
         "Cache-Control={stale-if-error=2, stale-while-revalidate=1}"},
        {{control("no-store,"), control("no-store,,a"), control("no-store, a=\"b"), control("=1")}, ""},
        {{{"Last-Modified", kDate}, {"Expires", "0"}, {"ETag", "\"a\""}, {"ETag", "b"}, {"Date", "x"}, {"Date", kDate}},
         "Date=1994-11-06T08:49:37, ETag='\"a\"', Last-Modified=1994-11-06T08:49:37"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(HttpResponseHeadersParser(nullptr, test.headers).ToString().view(), test.parsed);
}

TEST(HttpResponseHeaders, DecideHowLongAResponseIsFresh)
{
    // The response arrives 1000 seconds after kDate and 2 seconds after its request. Those 2
    // seconds are added to Age, so max-age=10 with Age 3 leaves 10 - (3 + 2) = 5. A Date of kDate
    // makes the response 1000 seconds old, and 1060 - 1000 = 60.
    const TimeValue responseTime = kTime + TimeSpan(1000, kTicksPerSecond);
    const TimeValue requestTime = responseTime - TimeSpan(2, kTicksPerSecond);
    const auto expiration = [&](const HttpHeaders& headers) {
        return CalculateExpirationTime(requestTime, responseTime, HttpResponseHeadersParser(nullptr, headers));
    };
    // An hour after kDate, so as Expires it leaves 3600 - 1000 = 2600 seconds. Without a usable
    // Expires, a tenth of the time since Last-Modified counts: 1000 / 10 = 100.
    const char* const later = "Sun, 06 Nov 1994 09:49:37 GMT";
    const struct
    {
        HttpHeaders headers;
        std::int64_t seconds;
    } cases[] = {
        {{}, 0},
        {{{"Cache-Control", "max-age=60, no-cache"}}, 0},
        {{{"Cache-Control", "no-store"}, {"Expires", later}}, 0},
        {{{"Cache-Control", "max-age=10"}, {"Age", "3"}, {"Expires", later}}, 5},
        {{{"Cache-Control", "max-age=10"}, {"Age", "15"}}, 0},
        {{{"Cache-Control", "max-age=10"}, {"Age", "1844674407371"}}, 0},
        {{{"Cache-Control", "max-age=1060"}, {"Date", kDate}}, 60},
        {{{"Cache-Control", "max-age=10"}, {"Date", later}}, 8},
        {{{"Cache-Control", "public"}, {"Expires", later}, {"Last-Modified", kDate}}, 2600},
        {{{"Expires", kDate}}, -1000},
        {{{"Expires", "0"}, {"Last-Modified", kDate}}, 100},
        {{{"Last-Modified", later}}, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ((expiration(test.headers) - responseTime).TotalSeconds(), test.seconds) << &test - cases;
    // A lifetime too large to add must stop at the largest time instead of wrapping into the past.
    EXPECT_EQ(expiration({{"Cache-Control", "max-age=18446744073709551615"}}).count(), UINT64_MAX);
}

} // namespace
} // namespace crypto::chain_verifier
