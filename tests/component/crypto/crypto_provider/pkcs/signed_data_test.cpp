/*
 * Checks the signature parser against two kinds of input: fixture files whose digests and
 * signatures OpenSSL recomputes, and small structures built here as hexadecimal text for forms and
 * errors the fixtures do not cover. The builders nest: an attribute goes into a signer, the signer
 * into a signed-data object, and Bytes turns the text into bytes that live as long as the test. A
 * test then calls Parse, which resets the shared record and remaining range before it runs the
 * parser, so expectations must be read before the next Parse. ExpectConsistent needs genuine
 * signatures and thus suits the fixtures, not the hand-made signers. Trust-list members arrive
 * through a recording callback instead of the record.
 */
#include "pkcs_test.h"

#include <crypto/crypto_provider/provider_result.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace crypto::crypto_provider {
namespace {

constexpr const char* kSha1 = "1.3.14.3.2.26";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kIndirectData = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kCounterSignature = "1.2.840.113549.1.9.6";
constexpr const char* kToken = "1.2.840.113549.1.9.16.2.14";
// These flags ask for the certificates and the signer but not for the content; a test that also
// needs the content adds one of the content flags.
constexpr SignedDataFlags kSigner = SignedDataFlag::Certificates | SignedDataFlag::SignerInfo;

// Hand-made structures, for what no tool writes.

std::string Object(std::string_view type, const std::string& content)
{
    // The content is wrapped in an explicit [0] tag, a0, which is the PKCS #7 and CMS layout for a
    // type followed by its content.
    return Sequence(OidElement(type) + Element("a0", content));
}

std::string Attribute(std::string_view type, const std::string& values)
{
    return Sequence(OidElement(type) + Set(values));
}

// The fields stand in their fixed order: version 1, an empty set of digest algorithms, the
// content, then whatever rest supplies. The default rest is an empty certificate list and an empty
// set of signers, which is enough only where no signer is asked for; SignedBy puts a signer in its
// place.
std::string SignedData(const std::string& content, const std::string& rest = "a000 3100")
{
    return Object("1.2.840.113549.1.7.2", Sequence("020101 3100" + content + rest));
}

// The signer has fixed values that the tests look for later: serial number 07, digest algorithm
// SHA-1, an RSA signature algorithm with NULL parameters and the single signature byte ee. Both
// attribute lists are written even when empty, as a000 and a100, so a signer without unsigned
// attributes ends in a100.
std::string SignerInfo(const std::string& signedAttributes, const std::string& unsignedAttributes = "")
{
    // The issuer is a name with one part, a common name whose PrintableString 130141 is the letter
    // A.
    const std::string issuer = Sequence(Set(Sequence(OidElement("2.5.4.3") + "130141")));
    return Sequence("020101" + Sequence(issuer + "020107") + Sequence(OidElement(kSha1)) +
                    Element("a0", signedAttributes) + Sequence(OidElement("1.2.840.113549.1.1.1") + "0500") + "0401ee" +
                    Element("a1", unsignedAttributes));
}

// The content is an empty SEQUENCE, 3000, without even a type. This works because the callers ask
// only for the signer, not for the content.
std::string SignedBy(const std::string& signer)
{
    return SignedData("3000", "a000" + Set(signer));
}

// The leading 3000 stands for the first field, left empty; behind it come the digest algorithm and
// the digest in an OCTET STRING. With SHA-1 and 20 digest bytes the body is 35 bytes long, so the
// whole begins with 3023.
std::string IndirectData(std::string_view algorithm, const std::string& digest)
{
    return Sequence("3000" + Sequence(Sequence(OidElement(algorithm)) + Element("04", digest)));
}

// A byte takes two hexadecimal digits, so Repeated('a', 20) gives 40 characters, that is 20 bytes
// of aa.
std::string Repeated(char digit, size_t bytes)
{
    return std::string(2 * bytes, digit);
}

// The UTCTime has a two-digit year, and 200101000000Z must come out as 2020-01-01 00:00:00.
const std::string kTime = Attribute("1.2.840.113549.1.9.5", TextElement("17", "200101000000Z"));
// The digest is the one byte dd, which matches no content; it only lets a test see which signer a
// value was taken from. It has to be defined before kTokenAttributes, which copies it while the
// globals are initialized in their order of definition.
const std::string kDigest = Attribute("1.2.840.113549.1.9.4", "0401dd");
/// The signed attributes of a timestamp token's signer: the type of its content, TSTInfo, and a digest.
const std::string kTokenAttributes =
    Attribute("1.2.840.113549.1.9.3", OidElement("1.2.840.113549.1.9.16.1.4")) + kDigest;

// Checks of what was extracted, by OpenSSL.

const EVP_MD* FindDigest(vyr::ByteRange algorithm)
{
    // The lookup goes from the OID bytes to dotted text, to OpenSSL's numeric identifier and from
    // there to the digest, so the parser's own table of algorithms plays no part in checking it.
    return EVP_get_digestbynid(OBJ_txt2nid(Dotted(algorithm).c_str()));
}

std::string Digest(vyr::ByteRange algorithm, vyr::ByteRange data)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, FindDigest(algorithm), nullptr);
    return Hex({digest, size});
}

// Verifies with the public key of the certificate. The data goes in unhashed, since OpenSSL hashes
// it with the given algorithm itself. No padding is set, so an RSA key is checked with OpenSSL's
// default, PKCS #1 v1.5; the PSS fixture is therefore tested by its parameters alone.
bool IsSignedBy(vyr::ByteRange certificate, vyr::ByteRange algorithm, vyr::ByteRange data, vyr::ByteRange signature)
{
    // d2i_X509 moves the pointer it is given past the certificate, hence a separate cursor.
    const uint8_t* cursor = certificate.data();
    const std::unique_ptr<X509, decltype(&X509_free)> signer(d2i_X509(nullptr, &cursor, std::ssize(certificate)),
                                                             X509_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return EVP_DigestVerifyInit(context.get(), nullptr, FindDigest(algorithm), nullptr,
                                X509_get0_pubkey(signer.get())) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), data.data(), data.size()) == 1;
}

// Records each report as text in the order of arrival, so that a test can compare the whole
// sequence at once: the list's date as a time, a hash as its numeric identifier, a space and its
// digits.
struct Members : IFieldCallback
{
    vyr::result_t ProcessCatalogueDate(const vyr::datetime::TimeValue& creationTime) override
    {
        calls.push_back(TimeText(creationTime));
        return Answer();
    }

    vyr::result_t ProcessHash(const HashValue& hash) override
    {
        calls.push_back(std::to_string(hash.id) + " " + Hex(hash.digest));
        return Answer();
    }

    // Both callbacks append their record before they call this, so calls are counted from 1:
    // answerAt = 2 gives the special answer on the second report, after it was recorded. The
    // default 0 matches no call, which leaves the parser to run to the end.
    vyr::result_t Answer() const { return calls.size() == answerAt ? answer : vyr::sOK; }

    size_t answerAt = 0;
    vyr::result_t answer = vyr::sOK;
    std::vector<std::string> calls;
};

class SignedDataTest : public PkcsTest
{
protected:
    // The record is built anew with nothing but the flags, so no field of an earlier parse can
    // satisfy an expectation. The parser gets rest_ by reference and moves it to what remains to
    // be read, and the flags in the record may change too, as with Detached. A test that has to
    // hand in content beforehand cannot use this helper.
    vyr::result_t Parse(vyr::ByteRange data, SignedDataFlags flags, IFieldCallback* callback = nullptr)
    {
        info_ = {.flags = flags};
        rest_ = data;
        return parser_.ParseSignedData(rest_, info_, callback);
    }

    // Issuer and serial number must both match, because only the pair identifies a certificate. If
    // none matches, the exception fails the test at once, so callers need no check of their own
    // that the certificate was found.
    vyr::ByteRange FindCertificate(const vyr::u16string_t& issuer, const vyr::u16string_t& serialNumber)
    {
        for (const vyr::ByteRange certificate : info_.certificates)
        {
            vyr::u16string_t itsSerialNumber, itsIssuer;
            EXPECT_EQ(parser_.GetCertificateIdFields(certificate, itsSerialNumber, itsIssuer), vyr::sOK);
            if (itsIssuer == issuer && itsSerialNumber == serialNumber)
                return certificate;
        }
        throw std::runtime_error("no certificate of " + Narrow(issuer));
    }

    /// Every digest in the record is that of the bytes it is about, and every signature verifies.
    void ExpectConsistent()
    {
        EXPECT_EQ(Hex(info_.messageDigest), Digest(info_.digestAlgorithm, info_.content));
        // In the message the signed attributes carry the tag [0], but the signature is made over
        // them as a SET. The record holds them without a header, so Set puts 31 and the length in
        // front again before the check.
        EXPECT_TRUE(IsSignedBy(FindCertificate(info_.signerIssuer, info_.signerSerialNumber), info_.digestAlgorithm,
                               Bytes(Set(Hex(info_.authenticatedAttributes))), info_.signerSignature.signature));
        if (info_.counterSignerIssuer.empty())
            return;

        // A timestamp of either kind vouches for the signer's signature value, not for the signed
        // content, so that value is what gets hashed here.
        EXPECT_EQ(Hex(info_.imprintDigest), Digest(info_.imprintDigestAlgorithm, info_.signerSignature.signature));
        // This stands before the early return so that the certificate of an old counter-signer
        // must be present as well, though its signature is not verified.
        const vyr::ByteRange stamper = FindCertificate(info_.counterSignerIssuer, info_.counterSignerSerialNumber);
        // Old counter-signers leave out the DigestInfo, which OpenSSL insists on.
        if (info_.timestampContent.empty())
            return;
        // The signer of a token signs the TSTInfo, so its message digest covers those bytes, while
        // the imprint checked above covers the signature that was stamped.
        EXPECT_EQ(Hex(info_.counterSignerMessageDigest),
                  Digest(info_.counterSignerDigestAlgorithm, info_.timestampContent));
        EXPECT_TRUE(IsSignedBy(stamper, info_.counterSignerDigestAlgorithm,
                               Bytes(Set(Hex(info_.counterSignerAuthenticatedAttributes))),
                               info_.counterSignature.signature));
    }

    SignedDataInfo info_;
    vyr::ByteRange rest_;
};

TEST_F(SignedDataTest, ReadsAStampedSignatureAndThenTheOneNestedInIt)
{
    // After this call rest_ must lie at the nested signature, not at the two zero bytes appended
    // here. The second Parse starts from it and leaves nothing over.
    ASSERT_EQ(Parse(Bytes(Hex(Fixture("nested.p7")) + "0000"), kSigner | SignedDataFlag::SpcContent), vyr::sOK);
    ExpectConsistent();
    EXPECT_EQ(info_.fileDigest.id, static_cast<uint32_t>(HashType::Sha1));
    EXPECT_EQ(Hex(info_.fileDigest.digest), "d87dcf8014583eaa8e7c619443ee6f80229917b2");
    EXPECT_EQ(Hex(info_.certificates.at(0)), Hex(Fixture("signer.der")));
    EXPECT_EQ(Narrow(info_.signerIssuer), "[oid.2.5.4.6 = US][oid.2.5.4.10 = Example][oid.2.5.4.3 = root]");
    EXPECT_EQ(Narrow(info_.counterSignerSerialNumber), "02 f1 e0 df ce bd ac 9b 8a 00");
    EXPECT_EQ(TimeText(info_.signingTime), "2021-01-01 00:00:00");
    EXPECT_EQ(TimeText(info_.counterSigningTime), "2021-01-03 00:00:00");

    ASSERT_EQ(Parse(rest_, kSigner | SignedDataFlag::SpcContent), vyr::sOK);
    ExpectConsistent();
    EXPECT_EQ(info_.fileDigest.id, static_cast<uint32_t>(HashType::Sha256));
    // The nested signature has no timestamp, so ExpectConsistent returned early for it and checked
    // only the message digest and the signer.
    EXPECT_TRUE(info_.counterSignerIssuer.empty());
    EXPECT_TRUE(rest_.empty());
}

TEST_F(SignedDataTest, ReadsDebiansBootLoaders)
{
    for (const std::string& path : {test::PackagePath("usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"),
                                    test::PackagePath("usr/lib/shim/shimx64.efi.signed")})
    {
        SCOPED_TRACE(path);
        const vyr::ByteRange image = File(path);
        // In a PE file the offset of the PE signature is stored at 0x3C; the four bytes of that
        // signature and the 20-byte file header come before the optional header, hence 24.
        const size_t optionalHeader = vyr::LoadLe<uint32_t>(image, 0x3C) + 24;
        const size_t checksum = optionalHeader + 64;
        // This is the entry for the certificate table in the data directories of a 64-bit image,
        // which begin at 112: four entries of 8 bytes precede it, and 112 + 32 = 144. A 32-bit
        // image would need another offset.
        const size_t directory = optionalHeader + 144;
        const size_t table = vyr::LoadLe<uint32_t>(image, directory);
        // The image hash leaves out what signing changes: the 4-byte checksum, the 8-byte
        // directory entry and the certificate table itself. The three appended pieces are the
        // bytes between those gaps, and they must be joined in file order. The sum ends at the
        // table, so this expects nothing to be hashed behind it.
        vyr::Bytes hashed(image.first(checksum));
        hashed.append(image.first(directory).subspan(checksum + 4));
        hashed.append(image.first(table).subspan(directory + 8));

        // An 8-byte header of length, revision and type stands in front of the signature in the
        // certificate table.
        ASSERT_EQ(Parse(image.subspan(table + 8), kSigner | SignedDataFlag::SpcContent), vyr::sOK);
        ExpectConsistent();
        EXPECT_EQ(Hex(info_.fileDigest.digest), Digest(info_.digestAlgorithm, hashed));
    }
    // The record still belongs to the last file of the loop, so this says that at least that one
    // carries a timestamp token.
    EXPECT_FALSE(info_.timestampContent.empty());
}

TEST_F(SignedDataTest, ReadsTheFormsOfCms)
{
    constexpr SignedDataFlags kAny = kSigner | SignedDataFlag::AnyContent;
    for (const char* name : {"cms_attached.p7", "cms_streamed.p7"})
    {
        ASSERT_EQ(Parse(Fixture(name), kAny), vyr::sOK) << name;
        EXPECT_FALSE(info_.flags.Has(SignedDataFlag::Detached));
        EXPECT_EQ(Hex(info_.content), "3003020105");
        EXPECT_EQ(Hex(info_.messageDigest), Digest(info_.digestAlgorithm, Bytes("3003020105")));
    }

    ASSERT_EQ(Parse(Fixture("cms_pss.p7"), kAny), vyr::sOK);
    // The parameters are kept with their header, so they can be read as an element of their own,
    // here a SEQUENCE.
    EXPECT_TRUE(BerReader(info_.signerSignature.parameters).IsUniversal(tag::Sequence));

    // The signature does not carry its content, so the caller puts it into the record before
    // parsing. Parse would wipe it, which is why the parser is called directly here.
    info_ = {.flags = kAny, .content = vyr::Bytes(Bytes("3003020105"))};
    rest_ = Bytes(Hex(Fixture("cms_no_attributes.p7")) + "abcd");
    ASSERT_EQ(parser_.ParseSignedData(rest_, info_), vyr::sOK);
    // The two bytes behind the signature are neither an error nor consumed; they are handed back
    // in rest_.
    EXPECT_EQ(Hex(rest_), "abcd");
    EXPECT_TRUE(info_.flags.Has(SignedDataFlag::Detached));
    EXPECT_TRUE(info_.authenticatedAttributes.empty() && info_.signerSignature.parameters.empty());
    // Without signed attributes the signature is made over the content itself, so no SET is
    // rebuilt as in ExpectConsistent.
    EXPECT_TRUE(
        IsSignedBy(info_.certificates.at(0), info_.digestAlgorithm, info_.content, info_.signerSignature.signature));

    EXPECT_EQ(Parse(Fixture("cms_key_id.p7"), kAny), vyr::errInvalidType);
    // AnyContent accepted this very file above; SpcContent insists on indirect data and refuses
    // its content type.
    EXPECT_EQ(Parse(Fixture("cms_attached.p7"), SignedDataFlag::SpcContent), ProviderResult::UnsupportedAlgorithm);
}

TEST_F(SignedDataTest, SkipsCrlsAttributeCertificatesAndLaterSigners)
{
    // A signed object: what is signed, an algorithm and the signature's bits.
    const std::string signedObject = "3000 3005 06032a0304 030100";
    // The signed object is 12 bytes long: 2 + 7 + 3. Tagged a1 0c among the certificates it makes
    // 14 bytes, hence a00e; as a SEQUENCE, 300c, in the list of CRLs it again makes 14, hence
    // a10e. Whoever changes the object must adjust these four lengths by hand.
    const std::string input = SignedData("3000", "a00e a10c" + signedObject + " a10e 300c" + signedObject +
                                                     Set(SignerInfo(kDigest) + SignerInfo(kTime + kDigest)));
    ASSERT_EQ(Parse(Bytes(input), kSigner), vyr::sOK);
    EXPECT_TRUE(info_.certificates.empty());
    EXPECT_EQ(Hex(info_.messageDigest), "dd");

    // With no flags the same input still has to parse, but neither certificates nor signer are put
    // into the record.
    ASSERT_EQ(Parse(Bytes(input), {}), vyr::sOK);
    EXPECT_TRUE(info_.certificates.empty() && info_.signerIssuer.empty());

    // Anything else among them is what no reader of signatures takes: a SEQUENCE that is no certificate, a choice
    // that is no signed object, another form, a NULL; a CRL that is no signed object.
    for (const char* lists : {"a002 3000", "a002 a100", "a002 a300", "a002 0500", "a100", "a102 3000"})
    {
        EXPECT_EQ(Parse(Bytes(SignedData("3000", std::string(lists) + Set(SignerInfo(kDigest)))), kSigner),
                  vyr::errUnexpected)
            << lists;
    }
}

// The signer gets both kinds of timestamp, in either order, and the one that stands first must
// win. They differ in every value that is checked: the counter-signature says SHA-1, dd and 2020,
// the token SHA-256, cc and 2022.
TEST_F(SignedDataTest, TakesOnlyTheFirstTimestamp)
{
    const std::string imprint = Sequence(Sequence(OidElement(kSha256)) + "0401cc");
    const std::string tstInfo =
        Sequence("020101" + OidElement("1.2.3") + imprint + "020101" + TextElement("18", "20220202000000Z"));
    // The token is a signed-data object of its own, with the TSTInfo in an OCTET STRING. Its
    // signer's unsigned attributes hold a bare NULL, which is no attribute, and the token is still
    // expected to be accepted.
    const std::string token = Attribute(kToken, SignedData(Object("1.2.840.113549.1.9.16.1.4", Element("04", tstInfo)),
                                                           "a000" + Set(SignerInfo(kTokenAttributes, "0500"))));
    const std::string counterSignature = Attribute(kCounterSignature, SignerInfo(kDigest + kTime + "0500"));

    ASSERT_EQ(Parse(Bytes(SignedBy(SignerInfo("", counterSignature + token))), kSigner), vyr::sOK);
    // The message digest belongs to the main signer, which has no signed attributes here. The dd
    // of the counter-signer must appear as the imprint and not in this field.
    EXPECT_TRUE(info_.timestampContent.empty() && info_.messageDigest.empty());
    EXPECT_EQ(Narrow(info_.counterSignerSerialNumber), "07");
    EXPECT_EQ(Dotted(info_.imprintDigestAlgorithm), kSha1);
    EXPECT_EQ(Hex(info_.imprintDigest), "dd");
    EXPECT_EQ(Hex(info_.counterSignature.signature), "ee");
    EXPECT_EQ(TimeText(info_.counterSigningTime), "2020-01-01 00:00:00");

    ASSERT_EQ(Parse(Bytes(SignedBy(SignerInfo("", token + counterSignature))), kSigner), vyr::sOK);
    EXPECT_EQ(Hex(info_.timestampContent), tstInfo);
    EXPECT_EQ(Dotted(info_.imprintDigestAlgorithm), kSha256);
    EXPECT_EQ(Hex(info_.imprintDigest), "cc");
    // This dd comes from the token signer's own attributes; the imprint cc comes from the TSTInfo.
    EXPECT_EQ(Hex(info_.counterSignerMessageDigest), "dd");
    EXPECT_EQ(TimeText(info_.counterSigningTime), "2022-02-02 00:00:00");
}

// A token's signer signs the type of its content among its attributes (RFC 3161 §2.4.2, RFC 5652 §5.3).
TEST_F(SignedDataTest, RefusesATokenWhoseSignerDoesNotSignItsContentType)
{
    const std::string tstInfo =
        Sequence("020101" + OidElement("1.2.3") + Sequence(Sequence(OidElement(kSha256)) + "0401cc") + "020101" +
                 TextElement("18", "20220202000000Z"));
    const auto stamped = [&](const std::string& attributes) {
        return Bytes(SignedBy(
            SignerInfo("", Attribute(kToken, SignedData(Object("1.2.840.113549.1.9.16.1.4", Element("04", tstInfo)),
                                                        "a000" + Set(SignerInfo(attributes, "0500")))))));
    };
    // The accepted token shows that the refusals below come from the attributes, the only thing
    // that changes between them.
    EXPECT_EQ(Parse(stamped(kTokenAttributes), kSigner), vyr::sOK);
    // The content type is missing, then names plain data instead of TSTInfo, then is an OCTET
    // STRING where an OID belongs.
    const std::string refused[] = {
        kDigest,
        Attribute("1.2.840.113549.1.9.3", OidElement("1.2.840.113549.1.7.1")) + kDigest,
        Attribute("1.2.840.113549.1.9.3", "0401aa") + kDigest,
    };
    for (const std::string& attributes : refused)
        EXPECT_EQ(Parse(stamped(attributes), kSigner), vyr::errUnexpected) << attributes;
}

TEST_F(SignedDataTest, RefusesMalformedSignatures)
{
    // A counter-signer must have both a signing time and a message digest: the cases with neither
    // and with only one of them are all refused. The main signer may lack both, as the empty first
    // argument here and in other tests shows.
    const auto counterSigned = [](const std::string& attributes) {
        return SignedBy(SignerInfo("", Attribute(kCounterSignature, SignerInfo(attributes))));
    };
    const std::pair<std::string, vyr::result_t> cases[] = {
        {"3005", vyr::errUnexpected},
        {Object("1.2.840.113549.1.7.1", "3000"), ProviderResult::UnsupportedAlgorithm},
        {Sequence(OidElement("1.2.840.113549.1.7.2") + "020101"), vyr::errInvalidType},
        {SignedData("3000", Set(SignerInfo(""))), vyr::errUnexpected},
        {SignedBy(""), vyr::errInvalidType},
        {SignedBy(SignerInfo("3000")), vyr::errUnexpected},
        {SignedBy(SignerInfo(Attribute("1.2.840.113549.1.9.5", "130141"))), vyr::errUnexpected},
        {SignedBy(SignerInfo(Attribute("1.2.840.113549.1.9.4", ""))), vyr::errUnexpected},
        {SignedBy(SignerInfo(Attribute("1.2.840.113549.1.9.4", "020101"))), vyr::errInvalidType},
        {counterSigned(""), vyr::errUnexpected},
        {counterSigned(kTime), vyr::errUnexpected},
        {counterSigned(kDigest), vyr::errUnexpected},
        {SignedBy(SignerInfo("", Attribute(kToken, Hex(Fixture("cms_attached.p7"))))),
         ProviderResult::UnsupportedAlgorithm},
        // Only signers stand among the signers, and nothing behind them, as openssl reads a signature.
        {SignedData("3000", "a000" + Set(SignerInfo(kDigest) + "020100")), vyr::errUnexpected},
        {SignedData("3000", "a000" + Set(SignerInfo(kDigest)) + "020100"), vyr::errUnexpected},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Parse(Bytes(input), kSigner), expected) << input;

    // In the CMS form the octets must hold one whole element, which holds the indirect data.
    const std::pair<std::string, vyr::result_t> contents[] = {
        {"0400", vyr::errNotFound},
        {Element("04", "3005 3000"), vyr::errInvalidSize},
        {Element("04", "020105"), vyr::errInvalidType},
        {Element("24", "0400"), vyr::errNotFound},
    };
    // SignedData's default tail has no signer, which does not matter as only the content is asked
    // for.
    for (const auto& [content, expected] : contents)
        EXPECT_EQ(Parse(Bytes(SignedData(Object(kIndirectData, content))), SignedDataFlag::SpcContent), expected)
            << content;
}

// A field's type fixes its tag and, for most types, its form; only the parameters of an algorithm may be anything.
TEST_F(SignedDataTest, ReadsEachElementByTheTagOfItsType)
{
    const std::string signer = SignerInfo(kDigest, Attribute("1.2.3", "0500"));
    // Replaces the first match only. For 0500 that is the NULL among the RSA parameters, not the
    // one in the unsigned attribute behind it. The replacement must be as long as the original,
    // because the lengths around it are not computed again; a text that does not occur makes
    // replace throw.
    const auto changed = [&signer](const std::string& from, const std::string& to) {
        std::string input = signer;
        return input.replace(input.find(from), from.size(), to);
    };
    ASSERT_EQ(Parse(Bytes(SignedBy(signer)), kSigner), vyr::sOK);
    // An OCTET STRING in place of the NULL is fine, since it stands in the parameters of an
    // algorithm.
    ASSERT_EQ(Parse(Bytes(SignedBy(changed("0500", "0400"))), kSigner), vyr::sOK);
    // Its empty unsigned attributes make this signer end in a100; the last variant cuts off those
    // four digits and writes a000 instead.
    const std::string counterSigner = SignerInfo(kDigest + kTime);
    ASSERT_EQ(Parse(Bytes(SignedBy(SignerInfo("", Attribute(kCounterSignature, counterSigner)))), kSigner), vyr::sOK);

    const std::string variants[] = {
        SignedBy(changed("020101", "220101")),
        SignedBy(changed(Sequence(OidElement(kSha1)), Set(OidElement(kSha1)))),
        SignedBy(changed(Element("a0", kDigest), Element("80", kDigest))),
        SignedBy(changed(Element("a0", kDigest), Element("a2", kDigest))),
        SignedBy(changed("0500", "2500")),
        SignedBy(changed("0401ee", "0301ee")),
        SignedBy(changed(Set("0500"), Sequence("0500"))),
        SignedBy(changed(Element("a1", Attribute("1.2.3", "0500")), Element("a0", Attribute("1.2.3", "0500")))),
        SignedData("3000", "a000" + Sequence(signer)),
        SignedData("3000", "8000" + Set(signer)),
        SignedData("3000", "a100 a100" + Set(signer)),
        Object("1.2.840.113549.1.7.2", Set("020101 3100 3000 a000" + Set(signer))),
        Sequence(OidElement("1.2.840.113549.1.7.2") + Element("a1", Sequence("020101 3100 3000 a000" + Set(signer)))),
        SignedBy(
            SignerInfo("", Attribute(kCounterSignature, counterSigner.substr(0, counterSigner.size() - 4) + "a000"))),
    };
    for (const std::string& input : variants)
        EXPECT_TRUE(vyr::FAILED(Parse(Bytes(input), kSigner))) << input;
}

// BER lets every constructed element take the indefinite form, whose end-of-contents octets close its list.
TEST_F(SignedDataTest, ReadsListsAndSequencesOfIndefiniteLength)
{
    // The length octet 80 announces no length, and 0000 ends the element. Builders called around
    // it count these octets as ordinary content, so a definite element may enclose an indefinite
    // one.
    const auto indefinite = [](std::string_view identifier, std::string_view content) {
        return std::string(identifier) + "80" + std::string(content) + "0000";
    };
    const std::string algorithm = Sequence(OidElement(kSha1));
    const std::string signer = SignerInfo(kDigest);
    // Here the replacement may differ in length, so callers change the content of the signer and
    // wrap it in a new Sequence, which computes the outer length afresh.
    const auto changed = [](std::string input, const std::string& from, const std::string& to) {
        return input.replace(input.find(from), from.size(), to);
    };
    // Strips the identifier and the length. A short length takes one byte, so for 3047 four digits
    // go; in the long form the low seven bits of the second byte say how many more follow, so for
    // 3081c8 the header has 2 + 1 bytes and six digits go.
    const auto contentOf = [](const std::string& element) {
        const test::Bytes bytes = test::FromHex(element);
        const size_t header = 2 + (bytes.at(1) & 0x80 ? bytes.at(1) & 0x7f : 0);
        return element.substr(2 * header);
    };
    const std::string inputs[] = {
        Object("1.2.840.113549.1.7.2", Sequence("020101" + indefinite("31", algorithm) + "3000 a000" + Set(signer))),
        Object("1.2.840.113549.1.7.2", Sequence("020101" + indefinite("31", "") + "3000 a000" + Set(signer))),
        SignedBy(Sequence(changed(contentOf(signer), algorithm, indefinite("30", OidElement(kSha1))))),
        SignedBy(indefinite("30", contentOf(signer))),
        SignedData("3000", "a000" + indefinite("31", signer)),
        SignedData("3000", indefinite("a0", "") + Set(signer)),
    };
    for (const std::string& input : inputs)
        EXPECT_EQ(Parse(Bytes(input), kSigner), vyr::sOK) << input;
    // Only at the end of a list, and of one of indefinite length: openssl refuses them in a definite one.
    const std::string signatureAlgorithm = Sequence(OidElement("1.2.840.113549.1.1.1") + "0500");
    // In the first case the octets close the set before the signer, which is then left standing
    // behind it. The others put them into lists of definite length, where the stated length
    // already marks the end.
    const std::string misplaced[] = {
        SignedData("3000", "a000" + indefinite("31", "0000" + signer)),
        Object("1.2.840.113549.1.7.2", Sequence("020101" + Set(algorithm + "0000") + "3000 a000" + Set(signer))),
        SignedBy(Sequence(changed(contentOf(signer), signatureAlgorithm,
                                  Sequence(OidElement("1.2.840.113549.1.1.1") + "0500 0000")))),
        SignedBy(Sequence(
            changed(contentOf(signer), signatureAlgorithm, Sequence(OidElement("1.2.840.113549.1.1.1") + "0000")))),
        SignedBy(SignerInfo(kDigest + "0000")),
        SignedBy(SignerInfo(kDigest, kTime + "0000")),
        SignedBy(Sequence(contentOf(signer) + "0000")),
        SignedData("3000", "a0020000" + Set(signer)),
        SignedData("3000", "a000" + Set(signer + "0000")),
    };
    for (const std::string& input : misplaced)
        EXPECT_TRUE(vyr::FAILED(Parse(Bytes(input), kSigner))) << input;
}

TEST_F(SignedDataTest, IndirectDataKeepsItsHeaderOnlyInTheCmsForm)
{
    const std::string content = IndirectData(kSha1, Repeated('a', 20));
    ASSERT_EQ(Parse(Bytes(SignedData(Object(kIndirectData, content))), SignedDataFlag::SpcContent), vyr::sOK);
    // In the PKCS #7 form the SEQUENCE lies directly in the content field and its header is not
    // part of what is signed. The header is 3023, two bytes, so four digits are dropped.
    EXPECT_EQ(Hex(info_.content), content.substr(4));

    // The cut falls after three bytes, 302330, in the middle of an inner header, so the indirect
    // data can be read only once the segments are joined. The joined octets are the signed
    // content, header included.
    const std::string segments = Element("24", Element("04", content.substr(0, 6)) + Element("04", content.substr(6)));
    ASSERT_EQ(Parse(Bytes(SignedData(Object(kIndirectData, segments))), SignedDataFlag::SpcContent), vyr::sOK);
    EXPECT_EQ(Hex(info_.content), content);
    EXPECT_EQ(Hex(info_.fileDigest.digest), Repeated('a', 20));
}

TEST_F(SignedDataTest, UnpacksThePackageDigests)
{
    const auto parse = [this](const char* algorithm, const std::string& digest) {
        return Parse(Bytes(SignedData(Object(kIndirectData, IndirectData(algorithm, digest)))),
                     SignedDataFlag::SpcContent);
    };
    // A record is a four-letter name followed by a 32-byte digest, 36 bytes in all.
    const auto record = [](const char* name, char digit) { return Hex(vyr::AsBytes(name)) + Repeated(digit, 32); };
    const std::string magic = Hex(vyr::AsBytes("APPX"));

    // The digits show where each digest must end up. The name ABCD is unknown and is skipped, and
    // AXPC comes twice: its second digest, 3, must replace the first, 0.
    ASSERT_EQ(parse(kSha256, magic + record("AXPC", '0') + record("AXBM", '1') + record("AXCT", '2') +
                                 record("ABCD", 'f') + record("AXPC", '3') + record("AXCD", '4') + record("AXCI", '5')),
              vyr::sOK);
    const PackedDigestData& digests = info_.packedDigests.value();
    // The fields are listed in the order of the digits 1 to 5 in the input, so counting up gives
    // the expected digest of each.
    char digit = '1';
    for (const HashValue& hash : {digests.blockMapHash, digests.contentTypesHash, digests.zipFileRecordsHash,
                                  digests.centralDirectoryHash, digests.codeIntegrityHash})
    {
        EXPECT_EQ(hash.id, static_cast<uint32_t>(HashType::Sha256));
        EXPECT_EQ(Hex(hash.digest), Repeated(digit++, 32));
    }
    // A package has several digests instead of one for the file, so the identifier of the single
    // digest stays 0.
    EXPECT_EQ(info_.fileDigest.id, 0u);

    // With no known record there are neither package digests nor a file digest, yet the parse
    // succeeds.
    ASSERT_EQ(parse(kSha256, magic + record("ABCD", 'f')), vyr::sOK);
    EXPECT_TRUE(!info_.packedDigests && info_.fileDigest.id == 0);
    // The four magic bytes and 28 more make 32, exactly the size of a SHA-256 digest. The length
    // decides, so this is a plain file digest although it starts like a package's.
    ASSERT_EQ(parse(kSha256, magic + Repeated('0', 28)), vyr::sOK);
    EXPECT_TRUE(!info_.packedDigests && info_.fileDigest.id != 0);

    // A lone byte behind a complete record is refused, and so are two bytes that are neither a
    // digest nor the whole magic.
    EXPECT_EQ(parse(kSha256, magic + record("AXPC", '0') + "00"), vyr::errInvalidSignature);
    EXPECT_EQ(parse(kSha256, "4150"), vyr::errInvalidSignature);
    // An OID that is no digest algorithm and a digest the parser does not take, SHA-224, are told
    // apart by their error codes.
    EXPECT_EQ(parse("1.2.840.113549.1.1.1", ""), vyr::errNotSupported);
    EXPECT_EQ(parse("2.16.840.1.101.3.4.2.4", Repeated('0', 28)), ProviderResult::UnsupportedAlgorithm);
}

// The fields are the usage, an empty list identifier, the date, an empty algorithm and the
// members. The date is what the callback hears first.
std::string TrustList(const std::string& members, const char* usage = "1.3.6.1.4.1.311.12.1.1")
{
    return Sequence(Sequence(OidElement(usage)) + "0400" + TextElement("17", "200101000000Z") + "3000" +
                    Sequence(members));
}

std::string Catalogue(const std::string& content)
{
    return SignedData(Object("1.3.6.1.4.1.311.10.1", content));
}

// An attribute of another type with no values comes first, so the reader has to walk past it to
// find the indirect data.
std::string Member(const std::string& checksum, const std::string& digest)
{
    const std::string attributes = Attribute("1.2.3", "") + Attribute(kIndirectData, IndirectData(kSha256, digest));
    return Sequence(Element("04", checksum) + Set(attributes));
}

TEST_F(SignedDataTest, ReportsCatalogueMembersUntilTheCallbackHasEnough)
{
    // The second member has a one-byte checksum and a digest one byte short of SHA-256, so nothing
    // of it may be reported. The third has a checksum of 40 bytes, which is left out as well,
    // while its digest is reported. The list is between 256 and 65535 bytes long, so its header
    // takes four bytes; that is why the eight digits cut off below are right.
    const std::string list = TrustList(Member(Repeated('1', 20), Repeated('2', 32)) + Member("aa", Repeated('b', 31)) +
                                       Member(Repeated('c', 40), Repeated('3', 32)));
    const std::vector<std::string> calls = {"2020-01-01 00:00:00", "1 " + Repeated('1', 20), "2 " + Repeated('2', 32),
                                            "2 " + Repeated('3', 32)};
    // What the signer hashed: the list's content octets in the form of PKCS #7, the whole list in that of CMS.
    const std::pair<std::string, std::string> forms[] = {{list, list.substr(8)}, {Element("04", list), list}};
    for (const auto& [content, hashed] : forms)
    {
        Members members;
        ASSERT_EQ(
            Parse(Bytes(Catalogue(content)), SignedDataFlag::CatalogContent | SignedDataFlag::CatalogMembers, &members),
            vyr::sOK);
        EXPECT_EQ(members.calls, calls);
        EXPECT_EQ(Hex(info_.content), hashed);
    }

    // Any answer but success ends the walk at that call. A failure becomes the result of the
    // parse, whereas sFalse means that the callback has enough and the parse still succeeds.
    const std::pair<size_t, vyr::result_t> answers[] = {
        {1, vyr::errMedia}, {2, vyr::errMedia}, {3, vyr::errMedia}, {2, vyr::sFalse}, {3, vyr::sFalse}};
    for (const auto& [call, answer] : answers)
    {
        Members members;
        members.answerAt = call;
        members.answer = answer;
        EXPECT_EQ(Parse(Bytes(Catalogue(list)), SignedDataFlag::CatalogMembers, &members),
                  vyr::FAILED(answer) ? answer : vyr::sOK);
        EXPECT_EQ(members.calls.size(), call);
        // Asking for the members alone does not fill in the content.
        EXPECT_TRUE(info_.content.empty());
    }
}

TEST_F(SignedDataTest, ChecksATrustListOnlyWhenItsMembersAreAskedFor)
{
    // In turn: no members, another usage, a member without attributes, a member whose attributes
    // are a SEQUENCE instead of a SET, and something that is no trust list at all.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {TrustList(""), vyr::errUnexpected},
        {TrustList(Member("", ""), "1.2.3"), vyr::errNotSupported},
        {TrustList(Sequence("0400")), vyr::errNotFound},
        {TrustList(Sequence("0400 3000")), vyr::errInvalidType},
        {Sequence("020101"), vyr::errInvalidType},
    };
    for (const auto& [list, expected] : cases)
    {
        Members members;
        EXPECT_EQ(Parse(Bytes(Catalogue(list)), SignedDataFlag::CatalogMembers, &members), expected) << list;
        // When only the content is asked for, the same lists are accepted, because their fields
        // are not looked into.
        EXPECT_EQ(Parse(Bytes(Catalogue(list)), SignedDataFlag::CatalogContent, &members), vyr::sOK) << list;
    }
}

// Nobody signs what follows the content inside the field that holds it, nor what follows that field, in either form.
TEST_F(SignedDataTest, RefusesBytesBehindTheContent)
{
    const std::string indirectData = IndirectData(kSha1, Repeated('a', 20));
    const std::string trustList = TrustList("");
    const std::string tstInfo =
        Sequence("020101" + OidElement("1.2.3") + Sequence(Sequence(OidElement(kSha1)) + "0401cc") + "020101" +
                 TextElement("18", "20220202000000Z"));
    const auto token = [](const std::string& content) {
        return SignedBy(
            SignerInfo("", Attribute(kToken, SignedData(Object("1.2.840.113549.1.9.16.1.4", content),
                                                        "a000" + Set(SignerInfo(kTokenAttributes, "0500"))))));
    };
    // The stray element is 0500, a NULL. It stands behind the content in its field, inside the
    // OCTET STRING, or behind the field, and the last case has it behind the whole signed data,
    // where it is refused even with no flags.
    const std::pair<std::string, SignedDataFlags> cases[] = {
        {SignedData(Object(kIndirectData, indirectData + "0500")), SignedDataFlag::SpcContent},
        {SignedData(Object(kIndirectData, Element("04", indirectData + "0500"))), SignedDataFlag::SpcContent},
        {SignedData(Sequence(OidElement(kIndirectData) + Element("a0", indirectData) + "0500")),
         SignedDataFlag::SpcContent},
        {Catalogue(trustList + "0500"), SignedDataFlag::CatalogContent},
        {Catalogue(Element("04", trustList + "0500")), SignedDataFlag::CatalogMembers},
        {SignedData(Object("1.2.840.113549.1.7.1", "3000 0500")), SignedDataFlag::AnyContent},
        {SignedData(Sequence(OidElement("1.2.840.113549.1.7.1") + "0000 0500")), SignedDataFlag::AnyContent},
        {SignedData(Sequence(OidElement("1.3.6.1.4.1.311.10.5.1") + "0401aa 0500")),
         SignedDataFlag::CatalogStoredSignature},
        {token(Element("04", tstInfo) + "0500"), kSigner},
        {Sequence(OidElement("1.2.840.113549.1.7.2") + Element("a0", Sequence("020101 3100 3000 a000 3100")) + "0500"),
         {}},
    };
    for (const auto& [input, flags] : cases)
    {
        Members members;
        EXPECT_EQ(Parse(Bytes(input), flags, &members), vyr::errInvalidSize) << input;
    }

    // Whatever the octets of data hold, they are what is signed.
    ASSERT_EQ(Parse(Bytes(SignedData(Object("1.2.840.113549.1.7.1", Element("04", "3000 0500")))),
                    SignedDataFlag::AnyContent),
              vyr::sOK);
    // In this case the bytes are plain data, so all four stay in the content, though they would be
    // refused behind indirect data.
    EXPECT_EQ(Hex(info_.content), "30000500");

    // An indefinite length ends in the end-of-contents octets.
    const std::string streamed = Sequence(OidElement(kIndirectData) + "a080" + indirectData + "0000");
    EXPECT_EQ(Parse(Bytes(SignedData(streamed)), SignedDataFlag::SpcContent), vyr::sOK);
    // The same token without the NULL parses, so its refusal above was due to that element.
    EXPECT_EQ(Parse(Bytes(token(Element("04", tstInfo))), kSigner), vyr::sOK);
    // A token's TSTInfo may come in segments, which are joined before it is read and hashed.
    const std::string segments = Element("04", tstInfo.substr(0, 10)) + Element("04", tstInfo.substr(10));
    // The segments are cut after five bytes and wrapped once in an indefinite and once in a
    // definite constructed OCTET STRING.
    for (const std::string& content : {"2480" + segments + "0000", Element("24", segments)})
    {
        ASSERT_EQ(Parse(Bytes(token(content)), kSigner), vyr::sOK) << content;
        EXPECT_EQ(Hex(info_.timestampContent), tstInfo);
        EXPECT_EQ(Hex(info_.imprintDigest), "cc");
    }
    // Content kept elsewhere leaves the type alone, or closed by the end-of-contents octets.
    for (const std::string& detached :
         {Sequence(OidElement("1.2.840.113549.1.7.1")), "3080" + OidElement("1.2.840.113549.1.7.1") + "0000"})
        EXPECT_EQ(Parse(Bytes(SignedData(detached)), SignedDataFlag::AnyContent), vyr::sOK) << detached;
}

TEST_F(SignedDataTest, StoredSignatureKeepsTheSignerAndCarriesTheDigest)
{
    const vyr::ByteRange signature = Fixture("cms_attached.p7");
    // A signature that still holds its ordinary content is not taken for a stored one.
    EXPECT_EQ(Parse(signature, SignedDataFlag::CatalogStoredSignature), vyr::errInvalidType);
    ASSERT_EQ(Parse(signature, kSigner), vyr::sOK);
    // A copy is needed, because each Parse in the loop overwrites the record.
    const SignedDataInfo source = info_;

    vyr::Bytes stored;
    // The sizes cross the steps of the length encoding: 127 fits in one byte, 128 is 8180, 256 is
    // 820100 and 70,000 is 83011170. Each step lengthens the header, which the lengths of the
    // enclosing elements have to include.
    for (const size_t size : {20, 127, 128, 256, 70'000})
    {
        const vyr::Bytes digest(size, 0xAB);
        ASSERT_EQ(parser_.ConstructCatalogStoredSignature(signature, digest, stored), vyr::sOK);
        ASSERT_EQ(Parse(stored, kSigner | SignedDataFlag::CatalogStoredSignature), vyr::sOK) << size;
        EXPECT_TRUE(info_.catalogContentHash == digest && rest_.empty());
        EXPECT_TRUE(info_.certificates == source.certificates);
        EXPECT_TRUE(info_.signerSignature.signature == source.signerSignature.signature);
    }
    EXPECT_EQ(parser_.ConstructCatalogStoredSignature(signature.first(100), {}, stored), vyr::errUnexpected);
}

TEST_F(SignedDataTest, ReadsRealCatalogues)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string& path : test::ListFolder(test::SamplePath("cat")))
    {
        SCOPED_TRACE(path);
        Members members;
        ASSERT_EQ(
            Parse(File(path), kSigner | SignedDataFlag::CatalogContent | SignedDataFlag::CatalogMembers, &members),
            vyr::sOK);
        ExpectConsistent();
        // The date is one call, so more than one means that at least one hash was reported.
        EXPECT_GT(members.calls.size(), 1u);
        // A timestamp's token with an attribute certificate among its certificates, a counter-signature.
        EXPECT_EQ(parser_.FindUnknownPart(File(path)), std::nullopt);
    }
}

/// Catalogues and .p7x files, as makecat-like tools and osslsigncode write them and as forge_room.py forged them.
TEST_F(SignedDataTest, KnowsEachStructureOfASignatureFile)
{
    const std::string fixtures = "tests/component/crypto/file_signature_verifier/";
    const auto file = [&](const std::string& name, std::size_t skip = 0) {
        // The first skip bytes are left out; for the .p7x files the signature is expected to begin
        // after four.
        const vyr::ByteRange bytes = File(test::SourcePath(fixtures + name));
        return test::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
    };
    // Nested signatures, a stamped one, and one behind another.
    for (const char* name : {"signatures/fixtures/trusted.cat", "signatures/fixtures/cosigned.cat",
                             "signatures/fixtures/trusted-around-forged.cat", "msi/fixtures/listed.cat"})
        EXPECT_EQ(parser_.FindUnknownPart(file(name)), std::nullopt) << name;
    const test::Bytes p7x = file("package/fixtures/sizes.p7x", 4);
    test::Bytes twice = p7x;
    // Two whole signatures one behind the other count as known in full.
    twice.insert(twice.end(), p7x.begin(), p7x.end());
    EXPECT_EQ(parser_.FindUnknownPart(twice), std::nullopt);

    test::Bytes padded = p7x;
    padded.resize(p7x.size() + 100);
    EXPECT_EQ(parser_.FindUnknownPart(padded), std::nullopt);
    padded.push_back(1);
    // The position reported is where the padding starts, not that of the byte 1 a hundred bytes
    // later: a run that is not all zeros is unknown from its beginning.
    EXPECT_EQ(parser_.FindUnknownPart(padded), p7x.size());
    // One byte short, the signature is no whole element any more, so the unknown part starts at 0.
    EXPECT_EQ(parser_.FindUnknownPart(test::Bytes(p7x.begin(), p7x.end() - 1)), 0u);

    // Each name comes with the number of leading bytes to skip. Some position must be reported for
    // each file, but the test does not fix which.
    for (const auto& [name, skip] : {std::pair{"fixtures/squashfs-in-unknown-attribute.cat", 0},
                                     {"fixtures/tar-behind-signer-infos.cat", 0},
                                     {"fixtures/tar-in-unknown-attribute.p7x", 4},
                                     {"fixtures/cpio-behind-encoding.p7x", 4},
                                     {"package/fixtures/7z-in-attribute.p7x", 4}})
        EXPECT_NE(parser_.FindUnknownPart(file(name, skip)), std::nullopt) << name;
}

// Behind a signature, whole elements that ParseSignedData refuses before any field are passed over, as it would move
// past them: zeros, elements of other types, a content info of another type. A run of zeros of any length is passed
// in one step.
TEST_F(SignedDataTest, PassesOverElementsThatAreNoSignedData)
{
    const vyr::ByteRange signature = Fixture("nested.p7");
    const std::string junk = "00000000 0500 0402abcd 3007 06032a0304 0500";
    const vyr::ByteRange behind = Bytes(junk + Hex(signature));
    const vyr::ByteRange passed = parser_.PassOverNonSignedData(behind);
    // The result is a tail of the same bytes rather than a copy, so addresses can be compared. The
    // junk is 4 + 2 + 4 + 9 = 19 bytes long, and the signature has to be found exactly there.
    EXPECT_EQ(passed.data(), behind.data() + behind.size() - signature.size());
    EXPECT_EQ(parser_.PassOverNonSignedData(signature).data(), signature.data());

    // Taken as separate two-byte elements, these 8 MiB would be more than four million steps.
    test::Bytes zeros(8 << 20, 0);
    EXPECT_TRUE(parser_.PassOverNonSignedData(zeros).empty());
    // An element whose length runs past the bytes ends the search.
    EXPECT_TRUE(parser_.PassOverNonSignedData(Bytes("040501" + Hex(signature))).empty());
}

TEST_F(SignedDataTest, SurvivesDamage)
{
    // The parser runs once per damaged input, so the damage is tried on the outer signature and
    // not on a second pass over the nested one.
    ExpectToSurviveDamage(Fixture("nested.p7"),
                          [this](vyr::ByteRange input) { return Parse(input, kSigner | SignedDataFlag::SpcContent); });
}

} // namespace
} // namespace crypto::crypto_provider
