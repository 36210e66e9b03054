/*
 * Checks when two directory names are equal or one lies within the other, when a host name fits
 * the names of a certificate, and which texts are read as IP addresses. Most tests run tables of
 * cases, and the expected addresses are written as hexadecimal bytes.
 */
#include <internal/crypto_provider/host_name.h>
#include <internal/crypto_provider/name_comparison.h>
#include <support/bytes.h>

#include <gtest/gtest.h>

namespace crypto::crypto_provider::certificate {
namespace {

using enum DirectoryStringType;

// The type is a single byte standing in for an encoded OID; here it matters only whether two of
// them are equal.
AttributeTypeAndValue Attribute(std::uint8_t type, const char* value, DirectoryStringType valueType = Utf8String)
{
    return {{type}, valueType, value};
}

// Takes its names by value, so the tests can write them in braces while AreNamesEqual still
// receives named objects.
bool Equal(X501Name a, X501Name b)
{
    return AreNamesEqual(a, b);
}

IpAddress Address(std::string_view hex)
{
    // A byte count that makes no address throws here and so fails the test instead of comparing
    // rubbish.
    return MakeIpAddress(test::FromHex(hex)).value();
}

TEST(NameComparison, NormalisesValuesByTheirStringType)
{
    // Outer spaces are dropped, inner runs become one space and ASCII letters lose their case; a
    // tab is no space, and accented letters keep their case. A value with characters outside its
    // string type, such as an underscore in a PrintableString, does not even equal itself. Two
    // TeletexStrings are compared with case, but one against a UTF8String without.
    const struct
    {
        AttributeTypeAndValue a;
        AttributeTypeAndValue b;
        bool equal;
    } cases[] = {
        {Attribute(1, "Example CA", PrintableString), Attribute(1, " example   ca "), true},
        {Attribute(1, "Example CA"), Attribute(1, "ExampleCA"), false},
        {Attribute(1, "a\tb"), Attribute(1, "a b"), false},
        {Attribute(1, "a"), Attribute(2, "a"), false},
        {Attribute(1, "   "), Attribute(1, "", BmpString), true},
        {Attribute(1, "*.A", PrintableString), Attribute(1, "*.a", Ia5String), true},
        {Attribute(1, "a_b", PrintableString), Attribute(1, "a_b", PrintableString), false},
        {Attribute(1, "\xC3\x89", Ia5String), Attribute(1, "\xC3\x89", Ia5String), false},
        {Attribute(1, "\xC3\x89"), Attribute(1, "\xC3\x89"), true},
        {Attribute(1, "\xC3\x89"), Attribute(1, "\xC3\xA9"), false},
        {Attribute(1, "ABC", TeletexString), Attribute(1, "abc", TeletexString), false},
        {Attribute(1, "abc", TeletexString), Attribute(1, "ABC"), true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Equal({{test.a}}, {{test.b}}), test.equal) << &test - cases;
}

TEST(NameComparison, OrderCountsBetweenRdnsButNotInsideOne)
{
    const auto a = Attribute(1, "A");
    const auto b = Attribute(2, "B");
    // Within one RDN the attributes are compared as a set with repeats: each may be matched once,
    // so a, a does not equal a, b.
    EXPECT_TRUE(Equal({{a, b, a}}, {{b, a, a}}));
    EXPECT_FALSE(Equal({{a, a}}, {{a, b}}));
    EXPECT_FALSE(Equal({{a}}, {{a, b}}));
    EXPECT_FALSE(Equal({{a}, {b}}, {{b}, {a}}));

    X501Name name{{a}, {b}};
    X501Name prefix{{a}};
    X501Name everything;
    // A name lies in a subtree when it begins with the subtree's RDNs, so the empty name contains
    // this one too.
    EXPECT_TRUE(IsNameInSubtree(name, prefix));
    EXPECT_TRUE(IsNameInSubtree(name, everything));
    EXPECT_FALSE(IsNameInSubtree(prefix, name));
    EXPECT_FALSE(AreNamesEqual(name, prefix));
}

TEST(HostName, AWildcardStandsForOneWholeLabel)
{
    const struct
    {
        std::string_view host;
        std::string_view pattern;
        bool matches;
    } cases[] = {
        {"a.b.c.", "*.B.c", true},
        {"A.b.c", "a.b.c.", true},
        {"b.c", "*.c", true},
        {"a.b.c", "*.c", false},
        {"b.c", "*.b.c", false},
        {".b.c", "*.b.c", false},
        {"a", "*", false},
        {"www.c", "w*.c", false},
        {"a.b.c", "a.*.c", false},
        {"*.c", "*.c", false},
        {".", "", false},
        {"a.c", {"a.c\0.evil", 9}, false},
        {"10.1.2.300", "*.1.2.300", false},
        {"10.1.2.300", "10.1.2.300", true},
        {"192.0.2.1", "192.0.2.1", false},
        {"1::2::3", "1::2::3", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MatchHostName(test.host, {{}, {test.pattern}, {}}), test.matches) << test.host << " " << test.pattern;
}

TEST(HostName, AlternativeNamesHideTheCommonName)
{
    const IpAddress loopback = Address("7F000001");
    // The three lists are common names, DNS names and addresses. One fitting common name is
    // enough, but an entry in either of the other lists, even one that does not fit, shuts the
    // common names out.
    EXPECT_TRUE(MatchHostName("b.c", {{"x", "b.c"}, {}, {}}));
    EXPECT_FALSE(MatchHostName("b.c", {{"b.c"}, {"x"}, {}}));
    EXPECT_FALSE(MatchHostName("b.c", {{"b.c"}, {}, {loopback}}));
    EXPECT_TRUE(MatchHostName("127.0.0.1", {{}, {}, {loopback}}));
    // This is a 16-byte address and differs from the 4-byte loopback, although its last four bytes
    // are the same.
    EXPECT_FALSE(MatchHostName("::127.0.0.1", {{}, {}, {loopback}}));
}

TEST(HostName, ReadsIpLiterals)
{
    const std::pair<const char*, const char*> accepted[] = {
        {"0x7f.0.0.010", "7F000008"},
        {"255.0.2.1:65535", "FF000201"},
        {"::", "0000 0000 0000 0000 0000 0000 0000 0000"},
        {"1::", "0001 0000 0000 0000 0000 0000 0000 0000"},
        {"1:2:3:4:5:6:7:00008", "0001 0002 0003 0004 0005 0006 0007 0008"},
        {"1:2:3::5:6:7:8", "0001 0002 0003 0000 0005 0006 0007 0008"},
        {"1:2:3:4:5:6:1.2.3.4", "0001 0002 0003 0004 0005 0006 0102 0304"},
        {"[::ffff:192.0.2.1]", "0000 0000 0000 0000 0000 FFFF C000 0201"},
        {"[FE80::1%4]:443", "FE80 0000 0000 0000 0000 0000 0000 0001"},
    };
    for (const auto& [text, hex] : accepted)
    {
        IpAddress address;
        EXPECT_EQ(ParseIpAddressText(text, address), vyr::sOK) << text;
        EXPECT_TRUE(address == Address(hex)) << text;
    }

    for (const char* text :
         {"1.2.3",         "1.2.3.4.5",   "1.2.3.256", "1.2.3.08", "0x.1.2.3", "1.2.3.-4",      "1.2.3.4:",
          "1.2.3.4:65536", "1::2::3",     ":::",       ":1::",     "1::2:",    "1:2:3:4:5:6:7", "1:2:3:4::5:6:7:8",
          "::10000",       "1:2.3.4.5::", "::1.2.3",   "[::1",     "::1]",     "::1%",          "[::1]:x"})
    {
        IpAddress address;
        EXPECT_EQ(ParseIpAddressText(text, address), vyr::errUnspecified) << text;
    }
}

} // namespace
} // namespace crypto::crypto_provider::certificate
