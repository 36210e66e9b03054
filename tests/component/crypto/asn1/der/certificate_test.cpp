/*
 * Checks the certificate readers against OpenSSL and against hand-written DER. The certificates of
 * the system's root store go through both parsers, are compared field by field, and are then
 * rebuilt from their parsed parts and compared with their own bytes. One of these roots is cut
 * short and bit-flipped to try the readers on damage. Synthetic certificates, which Template
 * assembles from a text notation, pin down which ambiguous or inconsistent encodings are refused,
 * and with which AsndResult.
 */
#include "der_text.h"

#include <crypto/asn1/der/asnd/certificate.h>
#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/certificate_builder.h>
#include <crypto/asn1/der/encoders.h>
#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <support/certificate_factory.h>

#include <openssl/x509v3.h>

namespace crypto::asn1::der {
namespace {

using test::Der;
using test::ToHex;

std::vector<test::Bytes> SystemRoots()
{
    return test::ReadPemCertificates("/etc/ssl/certs/ca-certificates.crt");
}

// A missing field gives the empty string, which is also the hex of an empty range, so a root
// without the extension matches on both sides.
std::string HexOf(const ASN1_STRING* string)
{
    return string != nullptr ? ToHex({string->data, static_cast<std::size_t>(string->length)}) : "";
}

// Counts units of 100 ns from 1601, the scale of notBefore and notAfter: 1970-01-01 gives
// 116444736000000000. The offset is added while the number is still signed, so a date between 1601
// and 1970 is no longer negative when it is cast.
std::uint64_t TicksOf(const ASN1_TIME* time)
{
    std::tm fields{};
    ASN1_TIME_to_tm(time, &fields);
    return static_cast<std::uint64_t>(timegm(&fields) + 11644473600) * 10'000'000;
}

// Four digits compare as text the way they do as numbers, so a GeneralizedTime of 2049 is early
// and one of 2050 is not. The X.509 profile writes years before 2050 as UTCTime, and a builder
// that does so cannot give such a date back byte for byte.
bool UsesGeneralizedTimeEarly(const ASN1_TIME* time)
{
    return time->type == V_ASN1_GENERALIZEDTIME && std::memcmp(time->data, "2050", 4) < 0;
}

TEST(CertificateTest, EverySystemRootReadsAsOpenSslReadsItAndIsRebuiltExactly)
{
    const std::vector<test::Bytes> roots = SystemRoots();
    // Without a lower bound, an empty list would skip the loop and pass.
    ASSERT_GT(roots.size(), 100U);
    for (const test::Bytes& der : roots)
    {
        // d2i_X509 moves the pointer it is given past the certificate, so it gets a copy.
        const unsigned char* next = der.data();
        const std::unique_ptr<X509, decltype(&X509_free)> x509(d2i_X509(nullptr, &next, static_cast<long>(der.size())),
                                                               X509_free);
        SubjectCertificateParts subject;
        CertificateParts authority;
        AsndCertificate record;
        vyr::string_t name;
        ASSERT_TRUE(GetSubjectKeyIdentifier(der, subject) && GetAuthorityKeyIdentifier(der, authority) &&
                    RdnSequenceToString(subject.subject, name));
        SCOPED_TRACE(name.c_str());
        ASSERT_EQ(AsndParseAndValidateCertificate(der, record), AsndResult::Ok);

        EXPECT_EQ(ToHex(subject.keyIdentifier), HexOf(X509_get0_subject_key_id(x509.get())));
        EXPECT_EQ(ToHex(authority.keyIdentifier), HexOf(X509_get0_authority_key_id(x509.get())));
        EXPECT_EQ(ToHex(subject.subjectPublicKey), HexOf(X509_get0_pubkey_bitstr(x509.get())));
        // DER puts 00 before a positive integer whose top bit is set, while OpenSSL keeps the bare
        // magnitude: 00 9f has to be compared as 9f. A lone 00 is the number zero and stays. The
        // bool then serves as the count of octets to skip, 1 or 0.
        const bool hasSignByte = subject.serialNumber.size() > 1 && subject.serialNumber[0] == 0;
        EXPECT_EQ(ToHex(subject.serialNumber.subspan(hasSignByte)), HexOf(X509_get0_serialNumber(x509.get())));
        EXPECT_EQ(record.notBefore, TicksOf(X509_get0_notBefore(x509.get())));
        EXPECT_EQ(record.notAfter, TicksOf(X509_get0_notAfter(x509.get())));
        vyr::vector_t<vyr::ByteRange> issuers;
        // A root without this field must still succeed and yield no names.
        EXPECT_TRUE(GetDirectoryNames(authority.authorityCertIssuer, issuers));
        EXPECT_EQ(issuers.size(), X509_get0_authority_issuer(x509.get()) != nullptr ? 1U : 0U);

        CertificateBuilder builder;
        CertificateBuilderVisitor visitor(builder);
        vyr::Bytes tbs;
        vyr::Bytes rebuilt;
        ASSERT_TRUE(ParseTbsCertificate(record.tbsCertificate, visitor) && builder.Build(tbs));
        ASSERT_TRUE(EncodeCertificate(tbs, record.signatureAlgorithm.algorithm, record.signatureAlgorithm.parameters,
                                      record.signatureValue, rebuilt));
        // The comparison works both ways: a root with an early GeneralizedTime must come out
        // different, the others identical.
        EXPECT_EQ(vyr::ByteRange(rebuilt) == der, !UsesGeneralizedTimeEarly(X509_get0_notBefore(x509.get())) &&
                                                      !UsesGeneralizedTimeEarly(X509_get0_notAfter(x509.get())));
    }
}

TEST(CertificateTest, DamagedInputStaysInBounds)
{
    const test::Bytes der = SystemRoots().front();
    for (std::size_t offset = 0; offset < der.size(); ++offset)
    {
        AsndCertificate record;
        // The prefixes run from the empty input to one octet short of the whole.
        EXPECT_EQ(AsndParseAndValidateCertificate(test::Bytes(der.begin(), der.begin() + offset), record),
                  AsndResult::Malformed);
        // Depending on where they land, these flip the constructed bit of a tag or the long-form
        // bit of a length. The outcome is not asserted, since a flip inside a value such as a name
        // can leave a well-formed certificate; the reading just has to end normally.
        for (const std::uint8_t bit : {0x01, 0x20, 0x80})
        {
            test::Bytes damaged = der;
            damaged[offset] ^= bit;
            vyr::string_t name;
            if (AsndParseAndValidateCertificate(damaged, record) == AsndResult::Ok)
                RdnSequenceToString(record.subject, name);
        }
    }
}

// A small certificate with replaceable parts. `ending` follows the signed part, and its algorithm
// has to repeat the 06{2a04} inside Encode, or the record is a Mismatch. Empty `extensions` give
// a3{30{}}, which the record parser accepts.
struct Template
{
    std::string extensions;
    std::string keyAlgorithm = "06{2a03}";
    std::string ending = "30{06{2a04}} 03{00aa}";

    test::Bytes Encode() const
    {
        return Der("30{30{02{01} 30{06{2a04}} 30{} 30{17{'200101000000Z'} 17{'300101000000Z'}} 30{} 30{30{" +
                   keyAlgorithm + "} 03{00bb}} 81{00} a3{30{" + extensions + "}}}" + ending + "}");
    }
};

TEST(CertificateTest, TheRecordRefusesWhatIsAmbiguousOrIncoherent)
{
    using enum AsndResult;
    const std::string constraints = "30{06{551d13} 01{ff} 04{30{01{ff}}}}";
    const std::string gost256 = "06{2a85030701010101}";
    const std::string cryptoProA = "06{2a850302022301}";
    const std::string tc26A = "06{2a8503070102010101}";
    // 01{00} spells out a default FALSE and passes, whereas 01{01} is not a DER TRUE. 03{0781}
    // declares seven bits unused although the lowest one is set; 0780 keeps them zero. Repeated
    // identifiers are refused even when another extension lies between them. The gost256 key is
    // Malformed without parameters and a Mismatch with ones that do not belong to it.
    const std::pair<Template, AsndResult> cases[] = {
        {{constraints + "30{06{2a05} 04{}} 30{06{2a06} 01{00} 04{}}"}, Ok},
        {{constraints + constraints}, Malformed},
        {{constraints + "30{06{2a05} 04{}} 30{06{2a05} 04{}}"}, Malformed},
        // The same identifier with its last subidentifier padded; one cut short; none.
        {{constraints + "30{06{2a05} 04{}} 30{06{2a8005} 04{}}"}, Malformed},
        {{"30{06{2a85} 04{}}"}, Malformed},
        {{"30{06{} 04{}}"}, Malformed},
        {{"30{06{2a05} 04{}} " + constraints + "30{06{2a05} 01{ff} 04{05{}}}"}, Malformed},
        {{"30{06{2a05} 01{01} 04{}}"}, Malformed},
        {{"30{06{551d0f} 04{03{0780}}}"}, Ok},
        {{"30{06{551d0f} 04{03{0781}}}"}, Malformed},
        {{"30{06{551d25} 04{30{06{551d2500} 06{551d2500}}}}"}, Malformed},
        {{"30{06{551d23} 04{30{a1{} 80{01}}}}"}, Malformed},
        {{"30{06{2b0601040182c4698e080201} 04{30{}}}"}, NoMemory},
        {{.keyAlgorithm = gost256 + "30{" + tc26A + "}"}, Ok},
        {{.keyAlgorithm = gost256 + "30{" + cryptoProA + "06{2a85030701010202}}"}, Ok},
        {{.keyAlgorithm = gost256 + "30{" + cryptoProA + "}"}, Mismatch},
        {{.keyAlgorithm = gost256 + "30{" + tc26A + "06{2a85030701010203}}"}, Mismatch},
        {{.keyAlgorithm = "06{2a85030701010102} 30{" + tc26A + "}"}, Mismatch},
        {{.keyAlgorithm = gost256}, Malformed},
        {{.ending = "30{06{2a04} 05{}} 03{00aa}"}, Mismatch},
        {{.ending = "30{06{2a04}} 03{00aa} 05{}"}, Malformed},
    };
    for (const auto& [certificate, result] : cases)
    {
        AsndCertificate record;
        EXPECT_EQ(AsndParseAndValidateCertificate(certificate.Encode(), record), result) << ToHex(certificate.Encode());
    }
}

TEST(CertificateTest, TheLastKeyIdentifierCountsAndMustBeSound)
{
    const std::string first = "30{06{551d0e} 04{04{01}}}";
    // This reader accepts a repetition that the record parser refuses: the later 02 replaces 01.
    const test::Bytes twice = Template{first + "30{06{551d0e} 04{04{02}}}"}.Encode();
    SubjectCertificateParts parts;
    ASSERT_TRUE(GetSubjectKeyIdentifier(twice, parts));
    EXPECT_EQ(ToHex(parts.keyIdentifier), "02");
    // A sound first identifier does not make up for an empty last one.
    EXPECT_FALSE(GetSubjectKeyIdentifier(Template{first + "30{06{551d0e} 04{}}"}.Encode(), parts));
    // The signature differs from the default in its count of unused bits, 1. As aa ends in a zero
    // bit, the padding itself is in order, yet a signature has to fill whole octets.
    EXPECT_FALSE(GetSubjectKeyIdentifier(Template{.ending = "30{06{2a04}} 03{01aa}"}.Encode(), parts));
}

} // namespace
} // namespace crypto::asn1::der
