/*
 * Checks the certificate parser in three ways: against OpenSSL over the root certificates
 * installed on the system, against fixtures with known contents, and against small certificates
 * assembled from hex text. In the last case a Parts object gets a few members replaced, Encode
 * nests them into a certificate, Bytes turns the hex into octets and parser_ reads those into a
 * CertificateFields. GetCertificateIdFields is tested separately for the serial number and issuer
 * text it renders, and ParseX501Name for the names it decodes. The expected result codes are
 * exact, so a change in the order of the parser's checks can break a test even when the input is
 * still refused.
 */
#include "pkcs_test.h"

#include <crypto/crypto_provider/provider_result.h>
#include <support/command.h>
#include <support/files.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <typeinfo>

namespace crypto::crypto_provider {
namespace {

std::string Attribute(std::string_view type, const std::string& value)
{
    return Sequence(OidElement(type) + value);
}

const std::string kSha256WithRsa = OidElement("1.2.840.113549.1.1.11");
const std::string kCommonName = Attribute("2.5.4.3", TextElement("13", "A"));

/// A small well-formed certificate, of which a test replaces one part.
struct Parts
{
    std::string serialNumber = "020101";
    // The inner algorithm carries a NULL as parameters and the outer one carries none. The parser
    // accepts this difference but refuses a different identifier, so a test that wants another
    // algorithm sets both members.
    std::string innerAlgorithm = kSha256WithRsa + "0500";
    // Holds the content of the name without its SEQUENCE, which Encode adds; an empty string
    // therefore gives the empty name 3000.
    std::string issuer = Set(kCommonName);
    std::string validity = TextElement("17", "200101000000Z") + TextElement("17", "300101000000Z");
    std::string keyAlgorithm = OidElement("1.2.840.113549.1.1.1");
    // A BIT STRING: the 00 counts the unused bits and aa is the key itself.
    std::string key = "030200aa";
    // Follows the key inside the signed part, where the unique identifiers and the extensions
    // stand.
    std::string tail;
    std::string outerAlgorithm = kSha256WithRsa;

    // Works from the inside out, since Sequence needs the finished content to compute a length.
    // The members go in as they are, so a damaged one stays damaged while the lengths around it
    // come out right, and the parser gets as far as the damage.
    std::string Encode() const
    {
        const std::string keyInfo = Sequence(Sequence(keyAlgorithm) + key);
        // The order is that of X.509 and has to stay. No version element is written, and 3000 is
        // an empty subject; the parser accepts both, even with extensions in the tail.
        const std::string tbs =
            serialNumber + Sequence(innerAlgorithm) + Sequence(issuer) + Sequence(validity) + "3000" + keyInfo + tail;
        return Sequence(Sequence(tbs) + Sequence(outerAlgorithm) + "030200bb");
    }
};

// X.509 puts the extension list under an explicit tag [3], hence the a3 around the SEQUENCE.
std::string Extensions(const std::string& list)
{
    return Element("a3", Sequence(list));
}

// Points into the OpenSSL string, so the object that owns the string has to outlive the result.
vyr::ByteRange View(const ASN1_STRING* string)
{
    return {ASN1_STRING_get0_data(string), static_cast<size_t>(ASN1_STRING_length(string))};
}

// Uses the same format as TimeText, so that the two can be compared as text: 200101000000Z becomes
// 2020-01-01 00:00:00.
std::string OpensslTime(const ASN1_TIME* time)
{
    std::tm fields{};
    ASN1_TIME_to_tm(time, &fields);
    char text[32];
    std::strftime(text, sizeof(text), "%F %T", &fields);
    return text;
}

// An i2d function called with a null output returns the length alone, which sizes the buffer for
// the second call.
template <class T>
test::Bytes OpensslEncoding(int (*encode)(const T*, uint8_t**), const T* object)
{
    test::Bytes bytes(static_cast<size_t>(encode(object, nullptr)));
    // The second call moves the pointer it is given past the last octet written, so it gets a
    // separate cursor.
    uint8_t* cursor = bytes.data();
    encode(object, &cursor);
    return bytes;
}

using CertificateTest = PkcsTest;

TEST_F(CertificateTest, EverySystemRootReadsAsInOpenssl)
{
    const std::vector<std::string> paths = test::ListFolder("/usr/share/ca-certificates/mozilla");
    // With no file to read, the loop below would pass without checking anything.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths)
    {
        SCOPED_TRACE(path);
        const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
        const std::unique_ptr<X509, decltype(&X509_free)> root(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr),
                                                               X509_free);
        // Has to live as long as fields, whose ranges refer to these octets.
        const test::Bytes encoded = OpensslEncoding(i2d_X509, root.get());

        CertificateFields fields;
        ASSERT_EQ(parser_.ParseCertificate(encoded, fields), vyr::sOK);
        // The parser gives the content octets of the serial number, while OpenSSL writes a whole
        // INTEGER, so the tag 02 and the length are put back before comparing.
        EXPECT_EQ(Element("02", Hex(fields.serialNumber)),
                  Hex(OpensslEncoding(i2d_ASN1_INTEGER, X509_get0_serialNumber(root.get()))));
        EXPECT_EQ(TimeText(fields.notBefore), OpensslTime(X509_get0_notBefore(root.get())));
        EXPECT_EQ(TimeText(fields.notAfter), OpensslTime(X509_get0_notAfter(root.get())));
        EXPECT_EQ(Hex(fields.subject.encoded), Hex(OpensslEncoding(i2d_X509_NAME, X509_get_subject_name(root.get()))));
        // Both sides leave out the octet that counts the unused bits of the BIT STRING.
        EXPECT_EQ(Hex(fields.subjectPublicKeyInfo.publicKey), Hex(View(X509_get0_pubkey_bitstr(root.get()))));
        EXPECT_FALSE(fields.signatureDigestAlgorithm.empty());

        // Has to hold before the loop, which walks both lists with one index: X509_get_ext returns
        // null past the end.
        ASSERT_EQ(std::ssize(fields.extensions), X509_get_ext_count(root.get()));
        int index = 0;
        for (const CertificateExtension& extension : fields.extensions)
        {
            X509_EXTENSION* expected = X509_get_ext(root.get(), index++);
            EXPECT_EQ(Hex(extension.value), Hex(View(X509_EXTENSION_get_data(expected))));
            EXPECT_EQ(extension.critical, X509_EXTENSION_get_critical(expected) != 0);
        }

        // The encoded subject is decoded again by the separate name parser, which skips empty
        // relative names; the equal count shows that it dropped none here.
        X501Name subject;
        EXPECT_EQ(parser_.ParseSubjectName(fields.subject.encoded, subject), vyr::sOK);
        EXPECT_EQ(subject.size(), fields.subject.rdnSequence.size());
        vyr::u16string_t serialNumber, issuer;
        EXPECT_EQ(parser_.GetCertificateIdFields(encoded, serialNumber, issuer), vyr::sOK);
    }
}

TEST_F(CertificateTest, NamesKeyAndSignatureAlgorithms)
{
    CertificateFields rsa;
    ASSERT_EQ(parser_.ParseCertificate(Fixture("signer.der"), rsa), vyr::sOK);
    EXPECT_EQ(rsa.publicKeyType, PublicKeyType::Rsa);
    // Parameters are kept as an encoded element, here a NULL, and not as bare content.
    EXPECT_EQ(Hex(rsa.subjectPublicKeyInfo.parameters), "0500");
    EXPECT_TRUE(rsa.signature.parameters.empty());
    EXPECT_EQ(rsa.signature.signature.size(), 256u);
    EXPECT_EQ(Dotted(rsa.signatureDigestAlgorithm), "2.16.840.1.101.3.4.2.1");
    // Attribute values keep their tag and length too: the expected text is 0c04726f6f74.
    EXPECT_EQ(Hex(rsa.issuer.rdnSequence.at(2).at(0).value), TextElement("0c", "root"));

    CertificateFields pss;
    ASSERT_EQ(parser_.ParseCertificate(Fixture("pss.der"), pss), vyr::sOK);
    EXPECT_EQ(pss.publicKeyType, PublicKeyType::Ecdsa);
    // The parameters of an elliptic curve key name its curve, here P-256. The digest below,
    // SHA-384, belongs to the issuer's signature and does not follow from this key.
    EXPECT_EQ(Hex(pss.subjectPublicKeyInfo.parameters), OidElement("1.2.840.10045.3.1.7"));
    EXPECT_EQ(Dotted(pss.signatureDigestAlgorithm), "2.16.840.1.101.3.4.2.2");

    // RSASSA-PSS names its digest in the parameters: the empty SEQUENCE 3000 means the default,
    // SHA-1, while an OCTET STRING in their place gives no digest. The third identifier, SHA-224
    // with RSA, gives none either. In the last two cases the certificate is still read with sOK,
    // so a caller has to check whether there is a digest.
    const std::pair<std::string, const char*> digests[] = {
        {OidElement("1.2.840.113549.1.1.10") + "3000", "1.3.14.3.2.26"},
        {OidElement("1.2.840.113549.1.1.10") + "0400", ""},
        {OidElement("1.2.840.113549.1.1.14"), ""},
    };
    for (const auto& [algorithm, digest] : digests)
    {
        CertificateFields fields;
        const Parts parts{.innerAlgorithm = algorithm, .outerAlgorithm = algorithm};
        ASSERT_EQ(parser_.ParseCertificate(Bytes(parts.Encode()), fields), vyr::sOK);
        EXPECT_EQ(Dotted(fields.signatureDigestAlgorithm), digest);
    }

    // A key of an algorithm that the module does not use: the certificate is read whole all the same, and is one only
    // where the rest of it holds.
    CertificateFields edwards;
    EXPECT_EQ(parser_.ParseCertificate(Fixture("ed25519.der"), edwards), ProviderResult::UnsupportedAlgorithm);
    EXPECT_EQ(edwards.publicKeyType, PublicKeyType::Unknown);
    EXPECT_EQ(Dotted(edwards.signatureDigestAlgorithm), "2.16.840.1.101.3.4.2.1");
    const std::string edwardsKey = OidElement("1.3.101.112");
    // Only the first of the four is otherwise intact. The second has an extension without a value,
    // the third a BOOLEAN where an extension is due, the fourth an outer algorithm other than the
    // inner one. There the defect has to win over UnsupportedAlgorithm, or a caller that tolerates
    // unknown keys would take a broken certificate for a whole one.
    for (const Parts& parts : {Parts{.keyAlgorithm = edwardsKey},
                               Parts{.keyAlgorithm = edwardsKey, .tail = Extensions(Sequence(OidElement("1.2.3")))},
                               Parts{.keyAlgorithm = edwardsKey, .tail = Extensions("0101ff")},
                               Parts{.keyAlgorithm = edwardsKey, .outerAlgorithm = OidElement("1.2.840.113549.1.1.5")}})
    {
        CertificateFields fields;
        const bool whole = parts.tail.empty() && parts.outerAlgorithm == kSha256WithRsa;
        EXPECT_EQ(parser_.ParseCertificate(Bytes(parts.Encode()), fields) == ProviderResult::UnsupportedAlgorithm,
                  whole)
            << parts.Encode();
    }
}

TEST_F(CertificateTest, KeepsOptionalFieldsAndIgnoresTrailingBytes)
{
    // The BOOLEAN holds 01 and not the ff of DER, and still counts as critical.
    const std::string extension = Sequence(OidElement("1.2.3") + "010101 0401cc");
    // The same extension is put in twice, and both copies are kept. The unique identifiers [1] and
    // [2] come back with their first octet, 00, still in place, and the key, here an OCTET STRING,
    // comes back as its plain content.
    const Parts parts{.key = "0402aabb", .tail = "81020011 82020022" + Extensions(extension + extension)};
    CertificateFields fields;
    // The ff lies behind the outer SEQUENCE, outside its length, and does not affect the result.
    ASSERT_EQ(parser_.ParseCertificate(Bytes(parts.Encode() + "ff"), fields), vyr::sOK);
    EXPECT_EQ(Hex(fields.subjectPublicKeyInfo.publicKey), "aabb");
    EXPECT_EQ(Hex(fields.issuerUniqueID), "0011");
    EXPECT_EQ(Hex(fields.subjectUniqueID), "0022");
    ASSERT_EQ(fields.extensions.size(), 2u);
    EXPECT_TRUE(fields.extensions[1].critical);
    EXPECT_EQ(Hex(fields.signature.signature), "bb");
}

TEST_F(CertificateTest, RefusesMalformedCertificates)
{
    const std::string id = OidElement("1.2.3");
    // The code tells what the parser stumbled over. 3102 3000 fails on the outer tag, a SET; 3002
    // 3000 has the right tag, but after its one empty SEQUENCE the algorithm and signature are
    // missing. Among the extensions, a bare 30 lacks its length, 0102ffff is a BOOLEAN of two
    // octets, and 2a8003 pads an arc with a leading 80. The last case is accepted: in 2a8103 the
    // 81 carries value bits, so the arc is 128 + 3 = 131 in its shortest form.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {"", vyr::errUnexpected},
        {"3102 3000", vyr::errInvalidType},
        {"3002 3000", vyr::errInvalidState},
        {Parts{.outerAlgorithm = OidElement("1.2.840.113549.1.1.5")}.Encode(), vyr::errUnexpected},
        {Parts{.outerAlgorithm = kSha256WithRsa + "020101"}.Encode(), vyr::errUnexpected},
        {Parts{.innerAlgorithm = ""}.Encode(), vyr::errInvalidType},
        {Parts{.issuer = Set(Sequence(id))}.Encode(), vyr::errNotFound},
        {Parts{.validity = TextElement("13", "200101000000Z")}.Encode(), vyr::errInvalidType},
        {Parts{.tail = Extensions(Sequence(id + "020101"))}.Encode(), vyr::errUnexpected},
        {Parts{.tail = Extensions(Sequence(id + "0102ffff 0400"))}.Encode(), vyr::errInvalidSize},
        {Parts{.tail = Extensions(Sequence(id + "0400 0400"))}.Encode(), vyr::errUnexpected},
        {Parts{.tail = Extensions(Sequence(id + "0400") + "30")}.Encode(), vyr::errBufferTooSmall},
        // A damaged first extension must not turn into a certificate without extensions.
        {Parts{.tail = Extensions("307f" + id)}.Encode(), vyr::errUnexpected},
        // An extension is known by the octets of its identifier, which only DER makes the same for the same one; the
        // reader takes no identifier in another form, so the field is not one.
        {Parts{.tail = Extensions(Sequence("0402 2a03 0400"))}.Encode(), vyr::errInvalidType},
        {Parts{.tail = Extensions(Sequence("0603 2a8003 0400"))}.Encode(), vyr::errInvalidType},
        {Parts{.tail = Extensions(Sequence("0602 2a83 0400"))}.Encode(), vyr::errInvalidType},
        {Parts{.tail = Extensions(Sequence("0600 0400"))}.Encode(), vyr::errInvalidType},
        {Parts{.tail = Extensions(Sequence("2603 06012a 0400"))}.Encode(), vyr::errUnexpected},
        {Parts{.tail = Extensions(Sequence("0603 2a8103 0400"))}.Encode(), vyr::sOK},
    };
    for (const auto& [input, expected] : cases)
    {
        CertificateFields fields;
        EXPECT_EQ(parser_.ParseCertificate(Bytes(input), fields), expected) << input;
    }

    // Its second subjectAltName is written 55 80 1d 11, and would pass for an extension that nobody knows.
    const test::CommandResult padded = test::RunShell(
        "grep -v -- ----- " + test::SourcePath("tests/fixtures/forged/padded-names.pem") + " | base64 -d");
    // Text that base64 cannot decode stops the test here. An empty output would fail below,
    // because empty input gives errUnexpected and not errInvalidType.
    ASSERT_EQ(padded.status, 0);
    CertificateFields fields;
    EXPECT_EQ(parser_.ParseCertificate(test::ToBytes(padded.output), fields), vyr::errInvalidType);
}

TEST_F(CertificateTest, SurvivesDamage)
{
    // A new CertificateFields for each call keeps what one damaged input left behind from reaching
    // the next.
    ExpectToSurviveDamage(Fixture("root.der"), [this](vyr::ByteRange input) {
        CertificateFields fields;
        return parser_.ParseCertificate(input, fields);
    });
}

TEST_F(CertificateTest, RendersSerialNumbers)
{
    // The octets are written in reverse order, lowest first. The 00 that keeps 0080 positive is
    // dropped, giving 80, while the negative 80 gains an ff, giving 80 ff, so 128 and -128 stay
    // apart. The eight octets 8000000000000001 gain nothing, and the nine of 008000000000000001
    // keep their 00, which again separates the two.
    const std::pair<const char*, const char*> cases[] = {
        {"00", "00"},
        {"0102", "02 01"},
        {"0080", "80"},
        {"80", "80 ff"},
        {"ff", "ff ff"},
        {"ff7f", "7f ff"},
        {"ff00ff", "ff 00 ff"},
        {"8000000000000001", "01 00 00 00 00 00 00 80"},
        {"008000000000000001", "01 00 00 00 00 00 00 80 00"},
    };
    for (const auto& [content, expected] : cases)
    {
        vyr::u16string_t serialNumber, issuer;
        const Parts parts{.serialNumber = Element("02", content)};
        ASSERT_EQ(parser_.GetCertificateIdFields(Bytes(parts.Encode()), serialNumber, issuer), vyr::sOK);
        EXPECT_EQ(Narrow(serialNumber), expected);
    }
}

TEST_F(CertificateTest, RendersEveryAttributeOfTheIssuer)
{
    vyr::u16string_t serialNumber, issuer;
    // Wraps the given relative names into a certificate and leaves the rendered text in issuer, so
    // a check of issuer belongs right after the call that made it.
    const auto read = [&](const std::string& name) {
        return parser_.GetCertificateIdFields(Bytes(Parts{.issuer = name}.Encode()), serialNumber, issuer);
    };
    // The first relative name has two attributes, joined by + in the text; the second starts a new
    // bracket without one. 1e0200e9 is a BMPString with the single character U+00E9.
    ASSERT_EQ(read(Set(Attribute("2.5.4.10", "1e0200e9") + kCommonName) + Set(kCommonName)), vyr::sOK);
    EXPECT_EQ(Narrow(issuer), "[oid.2.5.4.10 = é]+[oid.2.5.4.3 = A][oid.2.5.4.3 = A]");
    // No other name has its text: not the relative names split, nor a value that spells them or a type's mark.
    const std::pair<std::string, const char*> others[] = {
        {Set(Attribute("2.5.4.10", "1e0200e9")) + Set(kCommonName) + Set(kCommonName),
         "[oid.2.5.4.10 = é][oid.2.5.4.3 = A][oid.2.5.4.3 = A]"},
        {Set(Attribute("2.5.4.10", TextElement("0c", "\u00e9]+[oid.2.5.4.3 = A"))),
         "[oid.2.5.4.10 = é\\]+[oid.2.5.4.3 = A]"},
        {Set(Attribute("2.5.4.3", TextElement("13", "(tag 18) 1"))), "[oid.2.5.4.3 = \\(tag 18) 1]"},
        {Set(Attribute("2.5.4.3", TextElement("13", "\\"))), "[oid.2.5.4.3 = \\\\]"},
    };
    // The texts show the escapes: a backslash goes before ] and before another backslash in a
    // value, and before ( at its start. Without the first, the value é]+[oid.2.5.4.3 = A would
    // read like two attributes of one relative name.
    for (const auto& [name, text] : others)
    {
        ASSERT_EQ(read(name), vyr::sOK) << text;
        EXPECT_EQ(Narrow(issuer), text);
    }

    // Some cases put another element where a certain one is due: 03020041 is a BIT STRING used as
    // text, 31023000 holds an attribute without type and value, and 3000 is a SEQUENCE in place of
    // a SET.
    const std::pair<std::string, vyr::result_t> failures[] = {
        // An empty name, or an empty relative name in it, identifies nobody.
        {"", vyr::errInvalidType},
        {Set(kCommonName) + Set(""), vyr::errInvalidType},
        {Set(Attribute("2.5.4.3", "03020041")), vyr::errUnexpected},
        // A damaged attribute behind a good one may not leave the name shorter.
        {Set(kCommonName + "3005"), vyr::errInvalidSize},
        {Set(kCommonName) + "31", vyr::errBufferTooSmall},
        {"31023000", vyr::errUnexpected},
        {"3000", vyr::errInvalidType},
    };
    for (const auto& [name, expected] : failures)
        EXPECT_EQ(read(name), expected) << name;

    // Latin-1, as old certificates put it into a TeletexString, leaves the parser as the text conversion's exception.
    EXPECT_THROW(read(Set(Attribute("2.5.4.3", "1401e9"))), std::bad_cast);
}

TEST_F(CertificateTest, DecodesNames)
{
    X501Name name;
    // One relative name with two attributes. The e9 in the TeletexString is Latin-1, which this
    // parser returns as a raw octet, while rendering the issuer throws on it.
    const std::string pair = Set(Attribute("2.5.4.3", "1e0200e9") + Attribute("2.5.4.11", "1401e9"));
    ASSERT_EQ(parser_.ParseX501Name(Bytes(Sequence(pair + Set("") + Set(kCommonName))), name), vyr::sOK);
    // Three sets went in: the empty one is skipped here, where GetCertificateIdFields refuses the
    // name.
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0].at(0).valueType, DirectoryStringType::BmpString);
    EXPECT_EQ(name[0].at(1).valueType, DirectoryStringType::TeletexString);
    EXPECT_EQ(name[0].at(1).value.view(), "\xe9");

    // These cases share name with the good input above, and the last check relies on them leaving
    // it alone, even 3000, which gives sFalse. Type 1c is a UniversalString, which has a code of
    // its own, errNotSupported; 020101, an INTEGER, is no string at all.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {"3000", vyr::sFalse},
        {"", vyr::errUnspecified},
        {"300131", vyr::errUnspecified},
        {Sequence(Set(kCommonName) + "31"), vyr::errBufferTooSmall},
        {Sequence(Set("30")), vyr::errUnexpected},
        {Sequence(Set(Attribute("2.5.4.3", "130141 0500"))), vyr::errUnexpected},
        {Sequence(Set(Attribute("2.5.4.3", "020101"))), vyr::errUnexpected},
        {Sequence(Set(Attribute("2.5.4.3", "1c0400000041"))), vyr::errNotSupported},
        // A common name to this parser alone, if the type were not required to be an OID.
        {Sequence(Set(Sequence("0403550403" + TextElement("0c", "evil.example")))), vyr::errInvalidType},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(parser_.ParseX501Name(Bytes(input), name), expected) << input;
    EXPECT_TRUE((GetCommonNames(name) == vyr::vector_t<vyr::string_t>{"é", "A"}));
}

} // namespace
} // namespace crypto::crypto_provider
