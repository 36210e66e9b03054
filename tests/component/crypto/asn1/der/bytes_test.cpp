#include "der_text.h"

#include <crypto/asn1/der/base64.h>
#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/calendar_time.h>
#include <crypto/asn1/der/element_writers.h>

#include <ctime>
#include <optional>

namespace crypto::asn1::der {
namespace {

using test::Der;
using test::ToHex;

template <class Write>
std::string Written(Write write)
{
    vyr::Bytes bytes;
    return Encode(0, bytes, [&](ByteBuilder& builder) { return write(builder) && ByteBuilderFlush(builder); })
               ? ToHex(bytes)
               : "failed";
}

template <class T, class Read>
std::optional<T> ReadValue(std::string_view der, Read read)
{
    const test::Bytes bytes = Der(der);
    ByteSpan span = bytes;
    T value{};
    return read(span, value) && span.empty() ? std::optional(value) : std::nullopt;
}

TEST(ByteSpanTest, HeadersFollowTheRulesOfDerOrBer)
{
    const struct
    {
        const char* hex;
        bool der, ber;
        Asn1Tag tag = 0;
    } cases[] = {
        {"0400", true, true, kAsn1OctetString},
        {"1f1f00", true, true, 31},
        {"bf81ffffff7f00", true, true, 0xBFFFFFFF},
        {"1f828080800000", false, false},
        {"1f800100", false, false},
        {"1f1e00", false, false},
        {"0000", false, false},
        {"2000", false, false},
        {"0001aa", false, false},
        {"04", false, false},
        {"0402aa", false, false},
        {"048101aa", false, true, kAsn1OctetString},
        {"04820001aa", false, true, kAsn1OctetString},
        {"04850000000001aa", false, false},
        {"0484ffffffffaa", false, false},
        {"3080", false, true, kAsn1Sequence},
        {"0480", false, false},
        {"06092a864886f70d010701", true, true, kAsn1Oid},
        // An object identifier is malformed wherever it stands: unended, padded or absent.
        {"06092a864886f70d010781", false, false},
        {"06032a8001", false, false},
        {"0600", false, false},
        {"0681092a864886f70d010781", false, false},
    };
    for (const auto& [hex, der, ber, expectedTag] : cases)
    {
        SCOPED_TRACE(hex);
        const test::Bytes bytes = Der(hex);
        ByteSpan span = bytes;
        EXPECT_EQ(ByteSpanGetAnyAsn1Element(span, nullptr), der);
        EXPECT_EQ(span.size(), der ? 0 : bytes.size());

        span = bytes;
        Asn1Tag tag = 0;
        bool berFound = false;
        bool indefinite = false;
        EXPECT_EQ(ByteSpanGetAnyBerAsn1Element(span, nullptr, &tag, nullptr, &berFound, indefinite), ber);
        EXPECT_EQ(tag, expectedTag);
        EXPECT_EQ(berFound, ber && !der);
        EXPECT_EQ(indefinite, tag == kAsn1Sequence);
    }
}

TEST(ByteSpanTest, IntegersAreMinimalBothWays)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "02{00}"},
        {127, "02{7f}"},
        {128, "02{0080}"},
        {-1, "02{ff}"},
        {-128, "02{80}"},
        {-129, "02{ff7f}"},
        {INT64_MIN, "02{8000000000000000}"},
    };
    for (const auto& [value, der] : cases)
    {
        EXPECT_EQ(ReadValue<std::int64_t>(der, ByteSpanGetAsn1Int64), value);
        EXPECT_EQ(ReadValue<std::uint64_t>(der, ByteSpanGetAsn1Uint64).has_value(), value >= 0);
        EXPECT_EQ(Written([number = value](ByteBuilder& b) { return ByteBuilderAddAsn1Int64(b, number); }),
                  ToHex(Der(der)));
    }
    EXPECT_EQ(Written([](ByteBuilder& b) { return ByteBuilderAddAsn1Uint64(b, UINT64_MAX); }),
              "020900ffffffffffffffff");
    EXPECT_EQ(ReadValue<std::uint64_t>("020900ffffffffffffffff", ByteSpanGetAsn1Uint64), UINT64_MAX);
    for (const char* bad : {"02{}", "02{007f}", "02{ff80}", "02{010000000000000000}", "04{01}"})
    {
        EXPECT_FALSE(ReadValue<std::uint64_t>(bad, ByteSpanGetAsn1Uint64)) << bad;
        EXPECT_FALSE(ReadValue<std::int64_t>(bad, ByteSpanGetAsn1Int64)) << bad;
    }
}

TEST(ByteSpanTest, BooleansAndBitStringsAreStrict)
{
    const auto optionalBool = [](ByteSpan& span, bool& value) {
        return ByteSpanGetOptionalAsn1Bool(span, value, ContextTag(1), true);
    };
    EXPECT_EQ(ReadValue<bool>("", optionalBool), true);
    EXPECT_EQ(ReadValue<bool>("a1{01{00}}", optionalBool), false);
    for (const char* bad : {"a1{01{01}}", "a1{01{ffff}}", "a1{01{ff} 00}", "a1{}"})
        EXPECT_FALSE(ReadValue<bool>(bad, optionalBool)) << bad;

    for (const auto& [hex, valid] :
         {std::pair("00", true), {"01fe", true}, {"", false}, {"07", false}, {"01ff", false}, {"0800", false}})
        EXPECT_EQ(ByteSpanIsValidAsn1BitString(Der(hex)), valid) << hex;
    EXPECT_TRUE(ByteSpanAsn1BitStringHasBit(Der("000040"), 9));
    EXPECT_FALSE(ByteSpanAsn1BitStringHasBit(Der("00ff"), 8));
}

TEST(ByteSpanTest, FixedWidthFieldsComeBackAsTheyWereWritten)
{
    ByteBuilder child;
    const std::string hex = Written([&](ByteBuilder& b) {
        return ByteBuilderAddU16(b, 0x0102) && ByteBuilderAddU32LE(b, 0x03040506) &&
               ByteBuilderAddU24LengthPrefixed(b, child) && ByteBuilderAddU24(child, 0x070809) &&
               ByteBuilderAddU64LE(b, 10);
    });
    ASSERT_EQ(hex, "0102060504030000030708090a00000000000000");
    EXPECT_FALSE(ByteBuilderAddU8(child, 0));

    const test::Bytes bytes = Der(hex);
    ByteSpan span = bytes;
    ByteSpan inner;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    EXPECT_TRUE(ByteSpanGetU16(span, u16) && u16 == 0x0102 && ByteSpanGetU32LE(span, u32) && u32 == 0x03040506);
    EXPECT_TRUE(ByteSpanGetU24LengthPrefixed(span, inner) && ByteSpanGetU64LE(span, u64) && u64 == 10);
    EXPECT_FALSE(ByteSpanGetU32(inner, u32));
    EXPECT_TRUE(ByteSpanGetUntilFirst(inner, span, 9));
    EXPECT_EQ(ToHex(span) + '/' + ToHex(inner), "0708/09");
}

TEST(ByteSpanTest, TimesAreUtcWithSecondsAndKeepTheirForm)
{
    const auto withFraction = [](ByteSpan& span, std::uint64_t& time) {
        return ByteSpanGetAsn1GeneralizedTime(span, time, true);
    };
    for (const char* der : {"17{'491231235959Z'}", "17{'500101000000Z'}", "18{'20500101000000Z'}",
                            "18{'16010101000000Z'}", "18{'99991231235959Z'}"})
    {
        const std::uint64_t time = ReadValue<std::uint64_t>(der, ByteSpanGetAsn1Time).value();
        EXPECT_EQ(Written([&](ByteBuilder& b) { return ByteBuilderAddAsn1UtcTime(b, time); }), ToHex(Der(der)));
    }
    EXPECT_EQ(ReadValue<std::uint64_t>("17{'991231235960Z'}", ByteSpanGetAsn1Time),
              ReadValue<std::uint64_t>("18{'20000101000000Z'}", ByteSpanGetAsn1Time));
    for (const char* bad :
         {"17{'2401010000Z'}", "17{'240101000000+0100'}", "17{'24010100000 Z'}", "18{'20230229000000Z'}",
          "18{'19000229000000Z'}", "18{'16001231000000Z'}", "18{'20241301000000Z'}", "18{'20240101000000.5Z'}"})
        EXPECT_FALSE(ReadValue<std::uint64_t>(bad, ByteSpanGetAsn1Time)) << bad;

    EXPECT_EQ(ReadValue<std::uint64_t>("18{'16010101000000.123456789Z'}", withFraction), 1234567U);
    for (const char* bad : {"18{'20240101000000.50Z'}", "18{'20240101000000.Z'}", "18{'20240101000000,5Z'}"})
        EXPECT_FALSE(ReadValue<std::uint64_t>(bad, withFraction)) << bad;
    EXPECT_EQ(Written([](ByteBuilder& b) { return ByteBuilderAddAsn1GeneralizedTime(b, 12300, true); }),
              ToHex(Der("18{'16010101000000.00123Z'}")));
    EXPECT_EQ(Written([](ByteBuilder& b) { return ByteBuilderAddAsn1UtcTime(b, 0x24C85A5ED1C04000); }), "failed");
}

TEST(CalendarTimeTest, EveryDayOfAnEraAgreesWithTheCLibrary)
{
    constexpr std::int64_t kUnixEpoch = 11644473600;
    for (std::int64_t seconds = 0; seconds < 146200LL * 86400; seconds += 86399)
    {
        const std::time_t unixTime = seconds - kUnixEpoch;
        std::tm expected{};
        gmtime_r(&unixTime, &expected);
        CalendarTime time;
        const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * kTicksPerSecond + 7;
        FileTimeToCalendarTime(time, ticks);
        ASSERT_TRUE(time.year == expected.tm_year + 1900 && time.month == expected.tm_mon + 1 &&
                    time.day == expected.tm_mday && time.hour == expected.tm_hour && time.minute == expected.tm_min &&
                    time.second == expected.tm_sec)
            << seconds;
        ASSERT_TRUE(IsValidCalendarTime(time) && CalendarTimeToFileTime(time) == ticks) << seconds;
    }
}

TEST(ByteBuilderTest, LengthsGrowAndOverflowsStick)
{
    for (const auto& [size, header] :
         {std::pair(127, "bf647f"), {128, "bf648180"}, {256, "bf64820100"}, {65536, "bf6483010000"}})
    {
        const test::Bytes contents(size, 0x11);
        EXPECT_EQ(Written([&](ByteBuilder& b) {
                      return ByteBuilderAddAsn1Element(b, ContextTag(100), contents.data(), contents.size());
                  }),
                  header + ToHex(contents));
    }

    ByteBuilder child;
    EXPECT_EQ(Written([&](ByteBuilder& b) {
                  return ByteBuilderAddU8LengthPrefixed(b, child) && ByteBuilderAddZeros(child, 256);
              }),
              "failed");
    EXPECT_EQ(Written([](ByteBuilder& b) { return !ByteBuilderAddU24(b, 1 << 24); }), "failed");
    EXPECT_EQ(Written([&](ByteBuilder& b) {
                  const bool written = ByteBuilderAddAsn1(b, child, kAsn1Set) && ByteBuilderAddU8(child, 1);
                  ByteBuilderDiscardChild(b);
                  return written;
              }),
              "31");

    std::uint8_t buffer[4];
    ByteBuilder fixed;
    ASSERT_TRUE(ByteBuilderInitFixed(fixed, buffer, sizeof(buffer)) && ByteBuilderAddU32(fixed, 1));
    EXPECT_FALSE(ByteBuilderAddU8(fixed, 0));
    EXPECT_FALSE(ByteBuilderFinish(fixed, nullptr, nullptr));

    ByteBuilder growable;
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
    ASSERT_TRUE(ByteBuilderInit(growable, 1) && ByteBuilderAddU16LE(growable, 1));
    EXPECT_FALSE(ByteBuilderFinish(growable, &data, nullptr));
    ASSERT_TRUE(ByteBuilderFinish(growable, &data, &length));
    EXPECT_EQ(ToHex({data, length}), "0100");
    std::free(data);
}

TEST(ByteBuilderTest, WritesIdentifiersFromStrictTextAndSortsSets)
{
    const auto oid = [](std::string_view text) {
        return Written([&](ByteBuilder& b) { return ByteBuilderAddAsn1OidFromText(b, text.data(), text.size()); });
    };
    EXPECT_EQ(oid("1.2.840.113549"), "2a864886f70d");
    EXPECT_EQ(oid("2.999.0"), "883700");
    for (const char* bad :
         {"", "1", "3.1", "1.40", "1..2", "1.2.", "1.02", "1.-2", "1.2.18446744073709551616", "2.18446744073709551536"})
        EXPECT_EQ(oid(bad), "failed") << bad;

    const auto sorted = [](std::string_view der) {
        return Written([&](ByteBuilder& b) {
            return WriteElement(b, kAsn1Set, [&](ByteBuilder& set) {
                return WriteEncoded(set, Der(der)) && ByteBuilderFlushAsn1SetOf(set);
            });
        });
    };
    EXPECT_EQ(sorted("040102 040101 020105"), "3109020105040101040102");
    EXPECT_EQ(sorted("040102 0402"), "failed");
}

TEST(Base64Test, FollowsRfc4648AndStopsAtTheFirstOtherCharacter)
{
    const auto decode = [](const char* text) {
        test::Bytes bytes(Base64DecodedSize(text));
        bytes.resize(Base64Decode(bytes.data(), text));
        return std::string(bytes.begin(), bytes.end());
    };
    const std::pair<std::string, const char*> cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (const auto& [plain, encoded] : cases)
    {
        std::vector<char> text(Base64EncodedSize(plain.size()));
        EXPECT_EQ(Base64Encode(text.data(), vyr::AsBytes(plain).data(), plain.size()), text.size());
        EXPECT_STREQ(text.data(), encoded);
        EXPECT_EQ(decode(encoded), plain);
    }
    EXPECT_EQ(decode("Zm9v\nYmFy"), "foo");
    EXPECT_EQ(decode("Zm9vY"), "foo");
}

} // namespace
} // namespace crypto::asn1::der
