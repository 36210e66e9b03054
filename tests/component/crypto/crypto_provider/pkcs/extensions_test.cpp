/*
 * Checks the parsers for the values of single certificate extensions. Most good values come from
 * the fixture root.der: RootExtension parses that certificate and picks a value by its dotted
 * identifier. ExpectResults then feeds broken values, written in hex, to the same parser through a
 * pointer to the member function. Several tests end with a small valid value read into the same
 * record, which has to replace what was there.
 */
#include "pkcs_test.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/exception.h>

namespace crypto::crypto_provider {
namespace {

// Adds two helpers to PkcsTest, whose parser_ they use and whose storage keeps the bytes behind
// the returned ranges alive until the test ends.
class ExtensionsTest : public PkcsTest
{
protected:
    /// The value of an extension of the root that openssl made.
    vyr::ByteRange RootExtension(std::string_view id)
    {
        // The returned range refers to the bytes of the certificate, which the fixture keeps, and
        // not to this local object.
        CertificateFields fields;
        // A fatal ASSERT returns without a value and would not compile in a function that has to
        // return one.
        EXPECT_EQ(parser_.ParseCertificate(Fixture("root.der"), fields), vyr::sOK);
        for (const CertificateExtension& extension : fields.extensions)
        {
            if (Dotted(extension.id) == id)
                return extension.value;
        }
        // An absent extension gives an empty range, and the test then fails at its parse call or
        // at the checks on the result.
        return {};
    }

    // The record is one object for the whole list and is not reset between cases, so a failed
    // parse that wrote to it shows up in the checks after the call. Its type has to match the
    // parser passed in, or the call does not compile.
    template <class Record>
    void ExpectResults(vyr::result_t (PkcsProcessor::*parse)(vyr::ByteRange, Record&) const, Record& record,
                       std::initializer_list<std::pair<std::string, vyr::result_t>> cases)
    {
        for (const auto& [input, expected] : cases)
            EXPECT_EQ((parser_.*parse)(Bytes(input), record), expected) << input;
    }
};

// Each test reads a good value first and looks at it last: the failures between must leave it alone.

TEST_F(ExtensionsTest, BasicConstraints)
{
    BasicConstraints constraints;
    ASSERT_EQ(parser_.ParseBasicConstraints(RootExtension("2.5.29.19"), constraints), vyr::sOK);
    // Among the path lengths, ff is -1; 0100000000 is 2^32, one more than 32 bits can hold, and
    // gives errMoreThan; the nine octets are 2^64, too large for 64 bits as well, and give
    // errNotSupported. 3002 0105 announces a BOOLEAN of five octets with none left.
    ExpectResults(&PkcsProcessor::ParseBasicConstraints, constraints,
                  {{"", vyr::errUnexpected},
                   {"3100", vyr::errInvalidType},
                   {"3002 0105", vyr::errUnexpected},
                   {"3005 0101ff 0400", vyr::errUnexpected},
                   {"3006 020101 020102", vyr::errUnexpected},
                   {"3004 0102ffff", vyr::errInvalidSize},
                   {"3003 0201ff", vyr::errUnexpected},
                   {"3007 02050100000000", vyr::errMoreThan},
                   {"300b 0209010000000000000000", vyr::errNotSupported}});
    EXPECT_TRUE(constraints.isCa);
    EXPECT_EQ(constraints.pathLen, 2u);

    // An empty SEQUENCE is valid and means no CA and no path length. Reading it into the filled
    // record shows that success overwrites both members.
    ASSERT_EQ(parser_.ParseBasicConstraints(Bytes("3000"), constraints), vyr::sOK);
    EXPECT_FALSE(constraints.isCa || constraints.pathLen);
}

TEST_F(ExtensionsTest, KeyUsage)
{
    asn1::der::BitString usage;
    ASSERT_EQ(parser_.ParseKeyUsage(RootExtension("2.5.29.15"), usage), vyr::sOK);
    // 0300 lacks the octet that counts the unused bits, 03020000 is complete but sets no bit, and
    // the last case has an octet behind the element.
    ExpectResults(&PkcsProcessor::ParseKeyUsage, usage,
                  {{"040100", vyr::errInvalidType},
                   {"0300", vyr::errUnexpected},
                   {"03020000", vyr::errUnexpected},
                   {"030205a0 00", vyr::errUnexpected}});
    // One unused bit is declared, yet that bit is set in 01. The parser reports this by an
    // exception and not by a result code, so the case cannot go into the list above.
    EXPECT_THROW(parser_.ParseKeyUsage(Bytes("03020101"), usage), vyr::CheckFailedException);
    // 06 is 00000110 with the lowest bit unused. Counted from the top, bits 5 and 6 are set:
    // keyCertSign and cRLSign.
    EXPECT_EQ(Hex(usage.data), "06");
    EXPECT_EQ(usage.unusedBits, 1);
}

TEST_F(ExtensionsTest, ExtendedKeyUsage)
{
    vyr::vector_t<vyr::ByteRange> purposes;
    ASSERT_EQ(parser_.ParseExtendedKeyUsage(RootExtension("2.5.29.37"), purposes), vyr::sOK);
    // A purpose has to be an OID, so the INTEGER 020101 is refused; 0605 announces five octets
    // that are not there, and 3000 00 has an octet behind the list.
    ExpectResults(&PkcsProcessor::ParseExtendedKeyUsage, purposes,
                  {{"", vyr::errInvalidType},
                   {"3003 020101", vyr::errUnexpected},
                   {"3002 0605", vyr::errUnexpected},
                   {"3000 00", vyr::errUnexpected}});
    ASSERT_EQ(purposes.size(), 2u);
    EXPECT_EQ(Dotted(purposes[1]), "1.3.6.1.5.5.7.3.8");

    // An empty list is accepted here, unlike for policies, mappings and alternative names, so a
    // caller can get sOK with no purposes.
    ASSERT_EQ(parser_.ParseExtendedKeyUsage(Bytes("3000"), purposes), vyr::sOK);
    EXPECT_TRUE(purposes.empty());
}

TEST_F(ExtensionsTest, PoliciesAndMappings)
{
    const std::string oid = OidElement("1.2.3");
    vyr::vector_t<PolicyInformation> policies;
    ASSERT_EQ(parser_.ParseCertificatePolicies(RootExtension("2.5.29.32"), policies), vyr::sOK);
    // In the last case a qualifier has an identifier but no value, which fails the whole list and
    // not just that qualifier.
    ExpectResults(&PkcsProcessor::ParseCertificatePolicies, policies,
                  {{"", vyr::errUnexpected},
                   {"3000", vyr::errInvalidType},
                   {Sequence(Sequence(oid)) + "00", vyr::errUnexpected},
                   {Sequence(Sequence(oid + Sequence(Sequence(oid)))), vyr::errNotFound}});
    ASSERT_EQ(policies.size(), 2u);
    EXPECT_EQ(Dotted(policies[0].policyIdentifier), "2.5.29.32.0");
    EXPECT_TRUE(policies[0].policyQualifiers.empty());
    EXPECT_EQ(Dotted(policies[1].policyQualifiers.at(0).policyQualifierId), "1.3.6.1.5.5.7.2.1");
    // The qualifier comes without its tag and length, so it can be read as text directly.
    EXPECT_EQ(vyr::AsText(policies[1].policyQualifiers.at(0).qualifier), "http://example.org/cps");

    vyr::vector_t<PolicyMapping> mappings;
    ASSERT_EQ(parser_.ParsePolicyMappings(RootExtension("2.5.29.33"), mappings), vyr::sOK);
    // A mapping is exactly two OIDs: one alone gives errNotFound, and a third gives errUnexpected.
    ExpectResults(&PkcsProcessor::ParsePolicyMappings, mappings,
                  {{"3000", vyr::errInvalidType},
                   {Sequence(Sequence(oid)), vyr::errNotFound},
                   {Sequence(Sequence(oid + oid + oid)), vyr::errUnexpected},
                   {Sequence(Sequence(oid + oid)) + "00", vyr::errUnexpected}});
    EXPECT_EQ(Dotted(mappings.at(0).issuerDomainPolicy), "1.2.3.4");
    EXPECT_EQ(Dotted(mappings.at(0).subjectDomainPolicy), "1.2.3.5");
}

TEST_F(ExtensionsTest, PolicyLimits)
{
    PolicyConstraints constraints;
    ASSERT_EQ(parser_.ParsePolicyConstraints(RootExtension("2.5.29.36"), constraints), vyr::sOK);
    // Either limit may be left out, but a SEQUENCE with neither is refused. In the second case [1]
    // stands before [0], and the wrong order gives EncodingError.
    ExpectResults(&PkcsProcessor::ParsePolicyConstraints, constraints,
                  {{"3000", vyr::errUnexpected}, {"3006 810101 800101", ProviderResult::EncodingError}});
    EXPECT_EQ(constraints.requireExplicitPolicy, 1u);
    EXPECT_EQ(constraints.inhibitPolicyMapping, 3u);

    uint32_t skipCerts = 0;
    // The leading 00 keeps the number positive, so the five octets are 4294967295, the largest
    // value that skipCerts can hold. Without such a 00, as in 020180 below, the INTEGER is
    // negative and refused.
    ASSERT_EQ(parser_.ParseInhibitAnyPolicy(Bytes("020500ffffffff"), skipCerts), vyr::sOK);
    ExpectResults(&PkcsProcessor::ParseInhibitAnyPolicy, skipCerts,
                  {{"", vyr::errInvalidType}, {"020180", vyr::errUnexpected}, {"020100 00", vyr::errUnexpected}});
    EXPECT_EQ(skipCerts, UINT32_MAX);
}

TEST_F(ExtensionsTest, AlternativeNames)
{
    vyr::vector_t<GeneralName> names;
    ASSERT_EQ(parser_.ParseSubjectAltNames(RootExtension("2.5.29.17"), names), vyr::sOK);
    // The tags of a GeneralName run from [0] to [8], so the universal tag 13 and the [9] of 890141
    // are no names. 820141 8205 has a good name before the broken one, and still the whole value
    // fails.
    ExpectResults(&PkcsProcessor::ParseSubjectAltNames, names,
                  {{"3000", vyr::errUnspecified},
                   {"3003 130141", vyr::errUnspecified},
                   {"3003 890141", vyr::errUnexpected},
                   {"3005 820141 8205", vyr::errInvalidSize},
                   // Damage must not read as "no names".
                   {"3005 820141", vyr::errUnexpected},
                   {"3003 820541", vyr::errUnexpected}});
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].type, GeneralNameType::DnsName);
    EXPECT_EQ(vyr::AsText(names[0].value), "example.org");
    EXPECT_EQ(names[1].type, GeneralNameType::IpAddress);
    EXPECT_EQ(names[2].type, GeneralNameType::Rfc822Name);

    IpAddress address;
    ASSERT_EQ(parser_.ParseIpAddress(names[1].value, address), vyr::sOK);
    // This is 2001:db8::1: the first 32 bits are moved up by 96 and the last bit is set.
    EXPECT_TRUE((address == IpAddress{IpAddress::Value{0x20010db8} << 96 | 1, 6}));
    // Five octets are neither an IPv4 address of 4 nor an IPv6 address of 16.
    EXPECT_EQ(parser_.ParseIpAddress(Bytes("0102030405"), address), vyr::errUnexpected);

    // An empty range counts as no names and clears the list, whereas the empty SEQUENCE 3000 is
    // refused.
    ASSERT_EQ(parser_.ParseSubjectAltNames({}, names), vyr::sOK);
    EXPECT_TRUE(names.empty());
}

TEST_F(ExtensionsTest, NameConstraints)
{
    // Builds constraints with one excluded subtree: the content 820141 gives 3007 a105 3003
    // 820141. The last two cases below are this value with one inner length too large by one.
    const auto excluded = [](std::string_view subtree) { return Sequence(Element("a1", Sequence(subtree))); };
    NameConstraints constraints;
    ASSERT_EQ(parser_.ParseNameConstraints(RootExtension("2.5.29.30"), constraints), vyr::sOK);
    // Tag [2] in a200 is not defined here, an empty subtree lacks its base, 8101ff is a maximum of
    // -1, and 0500 follows the maximum, where nothing may come.
    ExpectResults(&PkcsProcessor::ParseNameConstraints, constraints,
                  {{"", vyr::errUnexpected},
                   {"3002 a200", vyr::errUnexpected},
                   {excluded(""), vyr::errUnexpected},
                   {excluded("820141 8101ff"), vyr::errUnexpected},
                   {excluded("820141 810105 0500"), vyr::errUnexpected},
                   // Damage must not read as "no constraints".
                   {"3007 a106 3003820141", vyr::errUnexpected},
                   {"3007 a105 3004820141", vyr::errUnexpected}});

    IpAddress address, mask;
    ASSERT_EQ(parser_.ParseIpAddressRange(constraints.permittedSubtrees.value().at(1).base.value, address, mask),
              vyr::sOK);
    EXPECT_TRUE((address == IpAddress{0x0A000000, 4} && mask == IpAddress{0xFF000000, 4}));
    // 4 and 16 octets are a plain address without a mask; 9 and 33 are one more than a full range.
    for (const size_t size : {4, 9, 16, 33})
        EXPECT_EQ(parser_.ParseIpAddressRange(test::Bytes(size), address, mask), vyr::errUnexpected) << size;
    X501Name name;
    // The value of a directory name is a whole encoded X.501 name, so it goes straight to
    // ParseX501Name.
    ASSERT_EQ(parser_.ParseX501Name(constraints.excludedSubtrees.value().at(0).base.value, name), vyr::sOK);
    EXPECT_EQ(GetCommonNames(name).at(0).view(), "Excluded");

    // Replaces the constraints of the root, so the checks on those have to come before. The
    // minimum is [0] and the maximum [1].
    ASSERT_EQ(parser_.ParseNameConstraints(Bytes(excluded("820141 800102 810105")), constraints), vyr::sOK);
    EXPECT_FALSE(constraints.permittedSubtrees);
    EXPECT_EQ(constraints.excludedSubtrees.value().at(0).minimum, 2u);
    EXPECT_EQ(constraints.excludedSubtrees.value().at(0).maximum, 5u);

    // An a0 without content gives a list that is present but empty, while a missing a0, as above,
    // gives no list.
    ASSERT_EQ(parser_.ParseNameConstraints(Bytes("3002 a000"), constraints), vyr::sOK);
    EXPECT_TRUE(constraints.permittedSubtrees.value().empty());
}

TEST_F(ExtensionsTest, AuthorityInformationAccessKeepsOnlyUrisOfKnownMethods)
{
    const std::string ocsp = OidElement("1.3.6.1.5.5.7.48.1");
    AuthorityInformationAccess access;
    ASSERT_EQ(parser_.ParseAuthorityInformationAccess(RootExtension("1.3.6.1.5.5.7.1.1"), access), vyr::sOK);
    // 860141 is a URI of one character. An access description takes exactly one location: none
    // gives errNotFound, two give errUnexpected.
    ExpectResults(&PkcsProcessor::ParseAuthorityInformationAccess, access,
                  {{"", vyr::errInvalidType},
                   {"3000", vyr::errUnexpected},
                   {Sequence(Sequence(ocsp)), vyr::errNotFound},
                   {Sequence(Sequence(ocsp + "860141 860141")), vyr::errUnexpected}});
    // Comparing whole lists also catches a location that should have been left out.
    EXPECT_TRUE(access.ocspUris == vyr::vector_t<vyr::string_t>{"http://o.example.org"});
    EXPECT_TRUE(access.caIssuersUris == vyr::vector_t<vyr::string_t>{"http://c.example.org"});
}

} // namespace
} // namespace crypto::crypto_provider
