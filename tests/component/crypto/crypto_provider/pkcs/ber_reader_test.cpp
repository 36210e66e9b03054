/*
 * Feeds hexadecimal BER to the reader and checks headers, navigation, value conversion and the
 * exact error for damaged input. Positioning on an element and converting its value are separate
 * steps: header faults come out of Reset, content faults out of GetValue. Tables pair each input
 * with its outcome, and Describe turns converted values into text, so that one table can cover
 * different types. Spaces in the inputs only set the parts of an element apart.
 */
#include "pkcs_test.h"

#include <cstdlib>
#include <ctime>

namespace crypto::crypto_provider {
namespace {

using BerReaderTest = PkcsTest;

// The prefixes keep types apart that could print the same text, such as a narrow and a wide
// string. A type not listed is read as a time.
std::string Describe(const vyr::variant_t& value)
{
    switch (value.type())
    {
    case vyr::types::VariantType::Null:
        return "null";
    case vyr::types::VariantType::Bool:
        return value.get<bool>() ? "true" : "false";
    case vyr::types::VariantType::Int64:
        return std::to_string(value.get<int64_t>());
    case vyr::types::VariantType::ByteVector:
        return "bytes " + Hex(value.get<vyr::Bytes>());
    case vyr::types::VariantType::String:
        return "narrow " + std::string(value.get<vyr::string_t>().view());
    case vyr::types::VariantType::WString:
        return "wide " + Narrow(value.get<vyr::u16string_t>());
    default:
        return TimeText(value.get_date_time());
    }
}

TEST_F(BerReaderTest, WalksSiblingsAndReportsEachState)
{
    // Construction already places the reader on the first element, so Next is needed only for the
    // second. The rest is what follows the current element, still encoded.
    BerReader reader(Bytes("020105 a103020107"));
    EXPECT_TRUE(reader.IsUniversal(tag::Integer));
    EXPECT_EQ(Hex(reader.GetRest()), "a103020107");
    ASSERT_EQ(reader.Next(), vyr::sOK);
    EXPECT_TRUE(reader.IsContextSpecific(1) && reader.IsConstructed());
    EXPECT_EQ(Hex(reader.Content()), "020107");
    // Running off the end is reported once as errNotFound. After that there is no current element,
    // and a further Next gives errNotReady.
    EXPECT_EQ(reader.Next(), vyr::errNotFound);
    EXPECT_EQ(reader.Next(), vyr::errNotReady);

    BerReader children;
    // Without a current element there are no children to enter.
    EXPECT_EQ(reader.GetChildren(children), vyr::errInvalidState);
    // A reader that failed on damaged input answers errInvalidState, whereas one reset to empty
    // input answers errNotReady, so the two can be told apart.
    EXPECT_EQ(BerReader(Bytes("30")).Next(), vyr::errInvalidState);
    EXPECT_EQ(reader.Reset({}), vyr::errNotFound);
    EXPECT_EQ(reader.Next(), vyr::errNotReady);
}

TEST_F(BerReaderTest, ReadsTheHeadersOfBer)
{
    // Long tag numbers gather seven bits per octet: 8101 is 1 * 128 + 1 = 129. One too long to
    // hold is accepted outside the universal class and reported as 0, and the element is still
    // skipped correctly.
    const struct
    {
        const char* input;
        uint32_t tag;
        // For an indefinite length the content includes the closing 0000 but nothing after it:
        // 3080 020105 0000 ff yields 0201050000, without the ff.
        const char* content;
    } cases[] = {
        {"0400", 4, ""},
        {"0000", 0, ""},
        {"04 8400000001 41", 4, "41"},
        {"1f8101 01 41", 129, "41"},
        {"9f8181818101 00", 0, ""},
        {"3080 020105 0000 ff", 16, "0201050000"},
        {"3080 3080 04020000 0000 0000 0000", 16, "30800402000000000000"},
        // The whole of a long identifier is skipped, outside and inside an indefinite length.
        {"3f8100 80 0000", 128, "0000"},
        {"bf8101 80 9f8102 01 41 0000", 129, "9f810201410000"},
    };
    for (const auto& c : cases)
    {
        const BerReader reader(Bytes(c.input));
        ASSERT_TRUE(reader.HasValue()) << c.input;
        EXPECT_EQ(reader.GetTag(), c.tag) << c.input;
        EXPECT_EQ(Hex(reader.Content()), c.content) << c.input;
    }
}

TEST_F(BerReaderTest, RefusesDamagedHeaders)
{
    // Errors tell how the input is damaged: a header that stops early is too small, and a length
    // of more than four octets is unsupported even if its value is 1. Content longer than the
    // input is an invalid size, but inside an indefinite length it counts as unexpected, because
    // the search for the end fails.
    const std::pair<const char*, vyr::result_t> cases[] = {
        {"04", vyr::errBufferTooSmall},
        {"1f81", vyr::errBufferTooSmall},
        {"048201", vyr::errBufferTooSmall},
        {"048100", vyr::errBufferTooSmall},
        {"04850000000001 41", vyr::errNotSupported},
        {"0402 41", vyr::errInvalidSize},
        {"0484ffffffff 41", vyr::errInvalidSize},
        {"3080", vyr::errUnexpected},
        {"3080 020105", vyr::errUnexpected},
        {"3080 0484ffffffff 0000", vyr::errUnexpected},
        {"1f0080", vyr::errUnexpected},
        {"1f0080 41", vyr::errUnexpected},
        // Universal tag 0 is only ever the two zero octets that end an indefinite length.
        {"0001 41", vyr::errUnexpected},
        {"2000", vyr::errUnexpected},
        {"008100", vyr::errUnexpected},
        {"3080 020105 0002 0000 0000", vyr::errUnexpected},
        {"3080 2000 0000", vyr::errUnexpected},
        // Nor is it written in several identifier octets, or as a tag number too long to read.
        {"1f00 00", vyr::errUnexpected},
        {"1f8181818101 00", vyr::errUnexpected},
        {"3080 1f0000 0000", vyr::errUnexpected},
        // Only a constructed element has an indefinite length, outside and inside another.
        {"0480 0000", vyr::errUnexpected},
        {"3080 0480 0000 0000", vyr::errUnexpected},
        // An object identifier is one in DER: its last subidentifier ends, and none is padded or absent.
        {"06092a864886f70d010781", vyr::errUnexpected},
        {"0603 2a8001", vyr::errUnexpected},
        {"0600", vyr::errUnexpected},
    };
    for (const auto& [input, expected] : cases)
    {
        BerReader reader;
        EXPECT_EQ(reader.Reset(Bytes(input)), expected) << input;
        // A refused input must leave no element behind that a caller could go on to read.
        EXPECT_FALSE(reader.HasValue()) << input;
    }
}

TEST_F(BerReaderTest, LimitsTheNestingOfIndefiniteLengths)
{
    const auto nested = [](size_t depth) {
        // The buffer starts as zeros. The loop fills the first half with 3080 headers, and the
        // zeros left in the second half are the matching end marks, two octets per level.
        test::Bytes bytes(4 * depth);
        for (size_t level = 0; level < depth; ++level)
            vyr::StoreBe<uint16_t>(bytes, 2 * level, 0x3080);
        return bytes;
    };
    // 64 levels are the most accepted: 4 * 64 = 256 octets, all of them part of the one outer
    // element.
    EXPECT_EQ(BerReader(nested(64)).Encoded().size(), 4u * 64);
    BerReader reader;
    EXPECT_EQ(reader.Reset(nested(65)), vyr::errUnexpected);
    // Refused while walking, without a stack as deep.
    EXPECT_EQ(reader.Reset(nested(500'000)), vyr::errUnexpected);
}

TEST_F(BerReaderTest, ConvertsValues)
{
    // Integers that fit 64 signed bits become numbers, so 0a020080 is 128 and not -128; wider ones
    // stay bytes. Bit strings are turned so that the first bit is the lowest: in 030307c0ff seven
    // bits are unused, c0 becomes 03, and of ff one bit remains, 01. The object identifier octet
    // 7f is 127 = 2 * 40 + 47, hence 2.47.
    const std::pair<std::string, const char*> cases[] = {
        {"010101", "true"},
        {"020180", "-128"},
        {"0a020080", "128"},
        {"02088000000000000000", "-9223372036854775808"},
        {"020900ffffffffffffffff", "bytes 00ffffffffffffffff"},
        {"030100", "bytes "},
        {"030307c0ff", "bytes 0301"},
        {"2480 04024142 040143 0000", "bytes 414243"},
        {"2407 04024142 040143", "bytes 414243"},
        // Segments may be in segments themselves, as OpenSSL reads them.
        {"2409 04024142 2403 040143", "bytes 414243"},
        {"2480 040141 2480 040142 0000 040143 0000", "bytes 414243"},
        {"0500", "null"},
        {"06092a864886f70d010702", "narrow 1.2.840.113549.1.7.2"},
        {"06017f", "narrow 2.47"},
        {"1401e9", "narrow \xe9"},
        {"0c02c3a9", "wide é"},
        {"1e03004100", "wide A"},
        {TextElement("17", "500101000000Z"), "1950-01-01 00:00:00"},
        {TextElement("17", "491231235959Z"), "2049-12-31 23:59:59"},
        {TextElement("17", "0001010000Z"), "2000-01-01 00:00:00"},
        {TextElement("17", "000101000000+0130"), "1999-12-31 22:30:00"},
        {TextElement("17", "0001010000-0130"), "2000-01-01 01:30:00"},
        {TextElement("18", "20240102030405.5Z"), "2024-01-02 03:04:05.5000000"},
        {TextElement("18", "20240102030405.12345678-0100"), "2024-01-02 04:04:05.1234560"},
        {TextElement("18", "99991231235959Z"), "9999-12-31 23:59:59"},
    };
    // Two-digit years from 50 on belong to the 1900s, those below to the 2000s. An offset is
    // subtracted to reach UTC, so midnight at +0130 is 22:30 of the day before. Fraction digits
    // after the sixth are dropped: .12345678 reads as .1234560.
    for (const auto& [input, expected] : cases)
    {
        vyr::variant_t value;
        // Stops the test on failure, because Describe would otherwise be given a value that was
        // never set.
        ASSERT_EQ(BerReader(Bytes(input)).GetValue(value), vyr::sOK) << input;
        EXPECT_EQ(Describe(value), expected) << input;
    }
}

TEST_F(BerReaderTest, RefusesMalformedValues)
{
    // The headers here are sound, and the fault lies in the content: a boolean of two octets,
    // eight unused bits where seven are the most possible, or an impossible date. Nested segments
    // have a depth limit as well: seven constructed levels around one string are refused, though
    // two were accepted above.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {"0102ffff", vyr::errInvalidSize},
        {"0200", vyr::errInvalidSize},
        {"03020800", vyr::errInvalidSize},
        {"050100", vyr::errInvalidSize},
        {"2404 2402 0500", vyr::errNotSupported},
        {"2410 240e 240c 240a 2408 2406 2404 0402 4142", vyr::errNotSupported},
        {"2402 0405", vyr::errInvalidSize},
        {"2405 040141 0405", vyr::errInvalidSize},
        // Segments end at the end-of-contents octets of an indefinite length alone, never before the last.
        {"2480 04024142 8000 040143 0000", vyr::errNotSupported},
        {"2409 04024142 0000 040143", vyr::errNotSupported},
        {"2409 04024142 040143 0000", vyr::errNotSupported},
        {"06058fffffff7f", vyr::errNotSupported},
        {"0c01e9", vyr::errInvalidArgument},
        {"3303130141", vyr::errNotImplemented},
        {"1c0400000041", vyr::errNotSupported},
        {"820105", vyr::errNotSupported},
        {TextElement("17", "2001010000"), vyr::errBufferTooSmall},
        {TextElement("17", "2001010000+01"), vyr::errBufferTooSmall},
        {TextElement("17", "200001000000Z"), vyr::errInvalidArgument},
        {TextElement("17", "2001-1000000Z"), vyr::errInvalidArgument},
        {TextElement("18", "20240102030405."), vyr::errBufferTooSmall},
        {TextElement("18", "20240102030405.1X"), vyr::errInvalidArgument},
        // Before the first tick; it must not wrap into the far future.
        {TextElement("18", "16010101000000+0100"), vyr::errInvalidArgument},
        // Impossible dates, and one that has no century.
        {TextElement("17", "201301000000Z"), vyr::errInvalidArgument},
        {TextElement("17", "210229000000Z"), vyr::errInvalidArgument},
        {TextElement("17", "200101000000"), vyr::errInvalidArgument},
    };
    for (const auto& [input, expected] : cases)
    {
        vyr::variant_t value;
        EXPECT_EQ(BerReader(Bytes(input)).GetValue(value), expected) << input;
    }
}

// A generalized time without a zone is taken as local time, whereas the same omission in the
// two-digit-year form is an error.
TEST_F(BerReaderTest, TimeWithoutZoneIsLocal)
{
    // Runs in the child process of a death test, because the time zone belongs to the whole
    // process and would affect other tests.
    const auto readInAnotherZone = [this] {
        // In this notation the sign is reversed: EAST-3 lies three hours ahead of UTC, so 03:04:05
        // local is 00:04:05 UTC. tzset makes the C library take up the new value.
        setenv("TZ", "EAST-3", 1);
        tzset();
        vyr::variant_t value;
        BerReader(Bytes(TextElement("18", "20240102030405"))).GetValue(value);
        // stderr is where EXPECT_EXIT looks for its pattern. It is unbuffered, so the text is out
        // before _Exit, which flushes nothing and runs no destructors.
        std::fputs(Describe(value).c_str(), stderr);
        std::_Exit(0);
    };
    EXPECT_EXIT(readInAnotherZone(), testing::ExitedWithCode(0), "2024-01-02 00:04:05");
}

} // namespace
} // namespace crypto::crypto_provider
