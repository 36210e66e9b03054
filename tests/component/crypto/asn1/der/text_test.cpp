/*
 * Tests the conversion of object identifiers and distinguished names to text. Identifiers go
 * through one table in both directions, followed by inputs that have to be rejected or shown as
 * hex. Names are assembled by Rdn and Attribute, rendered whole, and then reduced to the one value
 * meant for display.
 */
#include "der_text.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <vyr/exception.h>

namespace crypto::asn1::der {
namespace {

using test::Der;

TEST(OidTextTest, ConvertsBothWays)
{
    // The first two numbers share one value, 40 * first + second: 2.999 is 1079, or 8 * 128 + 55,
    // hence 88 37.
    const std::pair<const char*, const char*> cases[] = {{"1.2.840.113549.1.1.11", "2a864886f70d01010b"},
                                                         {"0.39", "27"},
                                                         {"1.0", "28"},
                                                         {"2.47", "7f"},
                                                         {"2.999.0", "883700"},
                                                         {"1.2.268435455", "2affffff7f"}};
    for (const auto& [text, hex] : cases)
    {
        EXPECT_EQ(OidToString(Der(hex)).view(), text);
        EXPECT_EQ(test::ToHex(StringToOid(text)), hex);
    }
    EXPECT_EQ(test::ToHex(directory_names::DomainComponent()), "0992268993f22c640119");
    EXPECT_EQ(test::ToHex(certificate_policies::AnyPolicy()), "551d2000");
    // Leading zeros are dropped, so a text that converts need not come back the same.
    EXPECT_EQ(test::ToHex(StringToOid("1.02")), "2a");
    EXPECT_NO_THROW(StringToOid("2.42949672959"));

    // Octets that do not convert come back as hex instead of raising an error. The last input
    // holds 4294967295 in five octets, more than the four-octet 268435455 that the table converts.
    for (const char* hex : {"", "8001", "2a86", "2a8fffffff7f"})
        EXPECT_EQ(OidToString(Der(hex)).view(), hex);
    // The first number is at most 2, and under 0 and 1 the second stays below 40.
    for (const char* text : {"", "1", "1.", ".1", "1..2", "3.1", "1.40", "1.2 ", "2.429496729600"})
        EXPECT_THROW(StringToOid(text), vyr::CheckFailedException) << text;
}

/// An attribute of the type 2.5.4.`type`.
std::string Attribute(const std::string& type, const std::string& value)
{
    return "30{06{5504" + type + "}" + value + "}";
}

std::string Rdn(const std::string& type, const std::string& value)
{
    return "31{" + Attribute(type, value) + "}";
}

TEST(NameTextTest, RendersNamesAndPicksTheirDisplayName)
{
    const std::string country = Rdn("06", "13{'US'}");
    // "unchanged" marks an expected failure and also checks that a failing call leaves its output
    // alone.
    const struct
    {
        std::string rdns;
        // The last RDN is printed first. A comma, a quote or a leading space puts the value in
        // quotes, with inner quotes doubled. What cannot be decoded is shown as # and hex, such as
        // 00110000, which lies beyond the last code point, 10FFFF. An incomplete character at the
        // end is dropped.
        const char* text;
        // Among several common names the last RDN wins, but within one RDN the first attribute
        // does. Without a common name another attribute is taken, such as Unit. A common name
        // shown as hex gives an empty display name and still succeeds.
        const char* displayName;
    } cases[] = {
        {country + Rdn("0a", "0c{'Org'}") + Rdn("03", "0c{'A name'}"), "CN=A name, O=Org, C=US", "A name"},
        {Rdn("03", "0c{'A'}") + Rdn("03", "0c{'B'}"), "CN=B, CN=A", "B"},
        {country + "31{" + Attribute("03", "0c{'A'}") + Attribute("03", "0c{'B'}") + "}", "CN=A + CN=B, C=US", "A"},
        {Rdn("0b", "0c{'Unit'}") + Rdn("0a", "0c{'A, \"B\"'}"), R"(O="A, ""B""", OU=Unit)", "Unit"},
        {country + Rdn("41", "0c{' x'}"), "OID.2.5.4.65=\" x\", C=US", " x"},
        {Rdn("03", "0c{}"), "CN=\"\"", ""},
        {Rdn("03", "04{01ab}") + Rdn("0a", "04{}"), "O=, CN=#01AB", ""},
        {Rdn("03", "1e{0041 d83dde00 00}"), "CN=A\U0001F600", "A\U0001F600"},
        {Rdn("03", "1c{000000e9 00}"), "CN=\u00e9", "\u00e9"},
        {Rdn("03", "1c{00110000}"), "CN=#00110000", ""},
        {Rdn("03", "14{e9}"), "CN=\xe9", "\xe9"},
        {"", "", "unchanged"},
        {country + "31{}", "unchanged", "unchanged"},
        {Attribute("03", "0c{'A'}"), "unchanged", "unchanged"},
        {Rdn("03", "0c{'A'} 0500"), "unchanged", "unchanged"},
    };
    for (const auto& [rdns, text, displayName] : cases)
    {
        const test::Bytes name = Der("30{" + rdns + "}");
        vyr::string_t result = "unchanged";
        EXPECT_EQ(RdnSequenceToString(name, result), std::string_view(text) != "unchanged");
        EXPECT_EQ(result.view(), text);
        result = "unchanged";
        EXPECT_EQ(GetDisplayName(name, result), std::string_view(displayName) != "unchanged");
        EXPECT_EQ(result.view(), displayName);
    }

    vyr::string_t value;
    const std::string name = "30{" + Rdn("0a", "0c{'A, B'}") + country + "}";
    // A single value comes back without the quotes that the full rendering would add.
    EXPECT_TRUE(GetRdnAttributeValue(Der(name), directory_names::OrganizationName(), value));
    EXPECT_EQ(value.view(), "A, B");
    EXPECT_FALSE(GetRdnAttributeValue(Der(name), directory_names::CommonName(), value));
    EXPECT_FALSE(RdnSequenceToString(Der(name + "00"), value));
}

} // namespace
} // namespace crypto::asn1::der
