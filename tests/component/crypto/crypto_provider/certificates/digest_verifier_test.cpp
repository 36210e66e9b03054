/*
 * Checks signature verification against NIST response files, then against certificates and
 * signatures made with OpenSSL. Small DER writers turn the bare numbers of the response files into
 * the key, parameter and signature encodings that the verifier takes. ExpectNistResults reads a
 * file and calls back at each result line; the callback builds the encodings and goes through
 * VerifyMessage, which hashes the message and verifies the digest. The last two tests tell the
 * failure codes apart, since the NIST comparison only separates success from everything else.
 */
#include "provider_fixture.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/certificate_digest_verifier.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/der_length.h>

#include <openssl/err.h>

#include <sstream>

namespace crypto::crypto_provider {
namespace {

namespace der = asn1::der;
namespace keys = der::encryption_algorithms;
namespace signatures = der::signature_algorithms;
namespace digests = der::digest_algorithms;
using hash::HashClassId;

// Writes one DER element: tag, length, then the parts joined together. The parts are only views,
// and their bytes are copied here, so callers may pass temporaries.
vyr::Bytes Element(std::uint8_t tag, std::initializer_list<vyr::ByteRange> parts)
{
    vyr::Bytes contents;
    for (const vyr::ByteRange part : parts)
        contents.append(part);

    vyr::Bytes element{tag};
    element.append(test::DerLength(contents.size()));
    element.append(contents);
    return element;
}

vyr::Bytes Sequence(std::initializer_list<vyr::ByteRange> parts)
{
    return Element(0x30, parts);
}

vyr::Bytes Oid(vyr::ByteRange contents)
{
    return Element(0x06, {contents});
}

/// A number in hexadecimal as exactly `size` bytes.
test::Bytes Fixed(const std::string& hex, size_t size)
{
    // The hex text may have at most 2 * size digits, as the number of zeros to prepend is
    // unsigned. An odd number of digits is fine: "123" in 3 bytes becomes 000123.
    return test::FromHex(std::string(2 * size - hex.size(), '0') + hex);
}

// DER wants the shortest form of a signed number. The padding guarantees a leading zero byte, and
// the loop drops zeros as long as the next byte would not read as negative: "0A" goes from 00000A
// to 0A, while "80" keeps one zero as 0080. Zero itself keeps one byte.
vyr::Bytes Integer(const std::string& hex)
{
    const test::Bytes padded = Fixed(hex, hex.size() / 2 + 2);
    vyr::ByteRange bytes = padded;
    while (bytes.size() > 1 && bytes[0] == 0 && bytes[1] < 0x80)
        bytes.remove_prefix(1);
    return Element(0x02, {bytes});
}

// The fields are tagged 0 for the hash, 1 for the mask generation, which uses the same hash, and 2
// for the salt length. The trailer field is left out and so has its default.
vyr::Bytes PssParameters(vyr::ByteRange hash, const std::string& saltLengthHex)
{
    const vyr::Bytes algorithm = Sequence({Oid(hash)});
    return Sequence({Element(0xA0, {algorithm}),
                     Element(0xA1, {Sequence({Oid(der::mask_generation_functions::Mgf1()), algorithm})}),
                     Element(0xA2, {Integer(saltLengthHex)})});
}

/// The values in force at a "Result" line of a NIST response file; "[" is the current section.
using Vector = std::map<std::string, std::string>;

class DigestVerifier : public ProviderFixture
{
protected:
    // Values stay in the map until a later line replaces them, so a key given once serves the
    // results that follow it. The callback gets a mutable map because operator[] inserts an empty
    // string for a name that is missing.
    template <class Verify>
    void ExpectNistResults(const std::string& file, size_t expectedCount, Verify verify)
    {
        std::istringstream lines(test::ReadText(test::VectorPath("asymmetric/" + file)));
        Vector vector;
        size_t count = 0;
        for (std::string line; std::getline(lines, line);)
        {
            // Without spaces and carriage returns, "n = 1F" and "n=1F" give the same name and
            // value, and a section loses just its two brackets below.
            std::erase_if(line, [](char character) { return character == ' ' || character == '\r'; });
            if (line.starts_with('['))
                vector["["] = line.substr(1, line.size() - 2);
            else if (const size_t sign = line.find('='); sign != line.npos)
                vector[line.substr(0, sign)] = line.substr(sign + 1);
            if (!line.starts_with("Result="))
                continue;
            ++count;
            // Anything but sOK counts as a rejection, be it a mismatch or an error, and has to
            // coincide with a result that does not begin with P.
            EXPECT_EQ(verify(vector) == vyr::sOK, vector["Result"].starts_with('P')) << file << ", vector " << count;
        }
        // Guards against a file that is read only in part or not understood, which would otherwise
        // pass with few or no comparisons.
        EXPECT_EQ(count, expectedCount);
    }

    /// By the end of a text such as "SHA256" or "P-256,SHA-1".
    static std::pair<HashClassId, vyr::ByteRange> HashNamedBy(const std::string& text)
    {
        const std::tuple<const char*, HashClassId, vyr::ByteRange> hashes[] = {
            {"224", HashClassId::Sha224, digests::Sha224()},
            {"256", HashClassId::Sha256, digests::Sha256()},
            {"384", HashClassId::Sha384, digests::Sha384()},
            {"512", HashClassId::Sha512, digests::Sha512()},
        };
        // Only the end of the text decides, because a section may hold other numbers too:
        // "P-256,SHA-224" means SHA-224. Whatever matches no suffix is taken for SHA-1.
        for (const auto& [suffix, id, oid] : hashes)
        {
            if (text.ends_with(suffix))
                return {id, oid};
        }
        return {HashClassId::Sha1, digests::Sha1()};
    }

    vyr::result_t VerifyMessage(const PublicKeyInfo& key, const SignatureInfo& signature, const std::string& hashName,
                                const std::string& messageHex) const
    {
        const auto [id, oid] = HashNamedBy(hashName);
        const auto calculator = CreateHashCalculator(id);
        HashValue value;
        calculator->UpdateRange(test::FromHex(messageHex));
        calculator->Finalize(&value);
        // The digest travels with the OID of its hash, so the verifier can know the hash even when
        // the signature algorithm does not name one.
        return verifier_->VerifyDigestUsingPublicKey(key, signature, {oid, value.digest});
    }

    vyr::result_t VerifyRsa(Vector& vector, vyr::ByteRange algorithm, vyr::ByteRange parameters) const
    {
        // An RSA key is the sequence of modulus and exponent, whereas the signature is passed as
        // raw bytes without any DER around it.
        return VerifyMessage({keys::Rsa(), {}, Sequence({Integer(vector["n"]), Integer(vector["e"])})},
                             {algorithm, parameters, test::FromHex(vector["S"])}, vector["SHAAlg"], vector["Msg"]);
    }

    const vyr::intrusive_ptr<IDigestVerifier> verifier_ = openssl::CreateDigestVerifier(tracer_);
};

TEST_F(DigestVerifier, AgreesWithNistOnRsa)
{
    ExpectNistResults("RSA/FIPS_186-2/SigVer15_186-3.rsp", 450,
                      [&](Vector& vector) { return VerifyRsa(vector, keys::Rsa(), {}); });
}

TEST_F(DigestVerifier, AgreesWithNistOnPss)
{
    ExpectNistResults("RSA/FIPS_186-2/SigVerPSS_186-3.rsp", 450, [&](Vector& vector) {
        // The salt length is 0A, that is 10 bytes, for the whole file. The key stays a plain RSA
        // key; only the signature algorithm says PSS.
        return VerifyRsa(vector, signatures::RsassaPss(), PssParameters(HashNamedBy(vector["SHAAlg"]).second, "0A"));
    });
}

TEST_F(DigestVerifier, AgreesWithNistOnDsa)
{
    ExpectNistResults("DSA/FIPS_186-3/SigVer.rsp", 300, [&](Vector& vector) {
        // P, Q and G are the parameters of the key, so the key itself is just the number Y. A DSA
        // signature is the sequence of R and S.
        const vyr::Bytes domain = Sequence({Integer(vector["P"]), Integer(vector["Q"]), Integer(vector["G"])});
        return VerifyMessage({keys::Dsa(), domain, Integer(vector["Y"])},
                             {keys::Dsa(), {}, Sequence({Integer(vector["R"]), Integer(vector["S"])})}, vector["["],
                             vector["Msg"]);
    });
}

TEST_F(DigestVerifier, AgreesWithNistOnEcdsa)
{
    const std::map<std::string, const char*> curves = {
        {"P-192", "1.2.840.10045.3.1.1"}, {"P-224", "1.3.132.0.33"}, {"P-256", "1.2.840.10045.3.1.7"},
        {"P-384", "1.3.132.0.34"},        {"P-521", "1.3.132.0.35"}, {"K-163", "1.3.132.0.1"},
        {"K-233", "1.3.132.0.26"},        {"K-283", "1.3.132.0.16"}, {"K-409", "1.3.132.0.36"},
        {"K-571", "1.3.132.0.38"},        {"B-163", "1.3.132.0.15"}, {"B-233", "1.3.132.0.27"},
        {"B-283", "1.3.132.0.17"},        {"B-409", "1.3.132.0.37"}, {"B-571", "1.3.132.0.39"},
    };
    ExpectNistResults("ECDSA/FIPS_186-3/SigVer.rsp", 1125, [&](Vector& vector) {
        // A section such as "P-256,SHA-1" begins with a curve name of five characters. Its number
        // is the field size in bits, rounded up to bytes: 256 gives 32, 521 gives 66 and 163 gives
        // 21.
        const std::string curve = vector["["].substr(0, 5);
        const size_t size = (std::stoul(curve.substr(2)) + 7) / 8;
        // The byte 04 marks an uncompressed point. Both coordinates must have the full width,
        // since the point has no lengths inside; a curve missing from the table throws at the
        // lookup below.
        vyr::Bytes point{0x04};
        point.append(Fixed(vector["Qx"], size));
        point.append(Fixed(vector["Qy"], size));
        return VerifyMessage({keys::EcDsa(), Oid(der::StringToOid(curves.at(curve))), point},
                             {keys::EcDsa(), {}, Sequence({Integer(vector["R"]), Integer(vector["S"])})}, vector["["],
                             vector["Msg"]);
    });
}

TEST_F(DigestVerifier, TellsAWrongIssuerFromAnUnsuitableOne)
{
    const CertificateDigestVerifier verifier(tracer_, verifier_);
    const auto verify = [&](const test::Certificate& subject, const test::Certificate& issuer) {
        return verifier.VerifyCertificateDigest(Load(subject.der).get(), Load(issuer.der).get());
    };
    const auto ec = test::IssueSelfSigned({"/CN=EC"});
    const auto rsa = test::IssueSelfSigned({.subject = "/CN=RSA", .key = test::MakeRsaKey()});
    const auto otherRsa = test::IssueSelfSigned({.subject = "/CN=RSA", .key = test::MakeRsaKey()});

    EXPECT_EQ(verify(ec, ec), vyr::sOK);
    // Same name but another key: for EC this is a clean mismatch. A key of another kind cannot
    // check the signature at all and gives BadDigest, and so does a wrong RSA key.
    EXPECT_EQ(verify(ec, test::IssueSelfSigned({"/CN=EC"})), vyr::errNotMatched);
    EXPECT_EQ(verify(ec, rsa), ProviderResult::BadDigest);
    EXPECT_EQ(verify(rsa, otherRsa), ProviderResult::BadDigest);
    EXPECT_EQ(verify(Issue({.subject = "/CN=A", .digest = "MD5"}, rsa), rsa), vyr::sOK);
    EXPECT_EQ(verify(Issue({.subject = "/CN=A", .pss = true}, rsa), rsa), vyr::sOK);
    // Comes last on purpose: the failed verifications above must not leave entries in OpenSSL's
    // error queue, where later code on this thread would find them.
    EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST_F(DigestVerifier, KeysSignaturesAndTheirParametersMustFit)
{
    const test::TempFolder folder;
    const test::Bytes digest(32, 0x5A);
    test::WriteFile(folder / "digest", digest);
    // Makes three signatures of the same digest with one key. Without a digest option pkeyutl
    // signs the bare 32 bytes under PKCS #1 padding; with it the digest is wrapped together with
    // the hash's identifier. The third is PSS with a 32-byte salt. The commands are joined by &&,
    // so the first failure shows in the status.
    ASSERT_EQ(test::RunShell("cd " + folder.Path() + R"( && exec 2>&1 && openssl genrsa -out key 2048 &&
        openssl rsa -in key -RSAPublicKey_out -outform DER -out public &&
        sign() { name=$1; shift; openssl pkeyutl -sign -inkey key -in digest -out $name "$@"; } &&
        sign bare && sign pkcs -pkeyopt digest:sha256 &&
        sign pss -pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32)")
                  .status,
              0);
    const test::Bytes key = test::ReadFile(folder / "public");
    const test::Bytes bare = test::ReadFile(folder / "bare");
    const test::Bytes pkcs = test::ReadFile(folder / "pkcs");
    const test::Bytes pss = test::ReadFile(folder / "pss");

    const test::Bytes null = test::FromHex("0500");
    // Salt lengths are hexadecimal: 20, 32 and 256 bytes. The last cannot fit, as a 2048-bit
    // signature has only 256 bytes in all.
    const vyr::Bytes salt20 = PssParameters(digests::Sha256(), "14");
    const vyr::Bytes salt32 = PssParameters(digests::Sha256(), "20");
    const vyr::Bytes salt256 = PssParameters(digests::Sha256(), "0100");
    const vyr::Bytes allDefaults = Sequence({});
    const vyr::ByteRange kRsa = keys::Rsa();
    const vyr::ByteRange kPss = signatures::RsassaPss();
    constexpr vyr::result_t kBad = ProviderResult::BadDigest;
    constexpr vyr::result_t kUnsupported = ProviderResult::UnsupportedAlgorithm;

    // sFalse stands for a check that ran and did not match, such as SHA-256 content against
    // SHA-384, or PSS with the wrong salt length; broken PKCS #1 padding gives kBad. Plain RSA
    // takes absent or null parameters but no PSS ones. A PSS key accepts only PSS signatures, and
    // its salt length is a minimum: 20 admits 32, 256 does not. An empty sequence on the key means
    // the defaults, hence SHA-1, and refuses SHA-256. Parameters may be absent on a PSS key but
    // not on a PSS signature.
    const struct
    {
        PublicKeyInfo key;
        SignatureInfo signature;
        vyr::result_t result;
        vyr::ByteRange hash = digests::Sha256();
    } cases[] = {
        {{kRsa, null, key}, {signatures::Sha256WithRsa(), null, pkcs}, vyr::sOK},
        {{kRsa, {}, key}, {kRsa, {}, bare}, vyr::sOK},
        {{kRsa, {}, key}, {kRsa, {}, pkcs}, vyr::sFalse, digests::Sha384()},
        {{kRsa, {}, key}, {signatures::Md2WithRsa(), {}, bare}, kUnsupported, digests::Md2()},
        {{kRsa, {}, key}, {kRsa, {}, {}}, kBad},
        {{kRsa, {}, key}, {kRsa, {}, pss}, kBad},
        {{kRsa, {}, key}, {kRsa, salt20, pkcs}, kBad},
        {{kRsa, salt20, key}, {kRsa, {}, pkcs}, kBad},
        {{kPss, {}, key}, {kRsa, {}, pkcs}, kBad},
        {{kRsa, {}, digest}, {kRsa, {}, pkcs}, kUnsupported},
        {{kRsa, {}, key}, {signatures::Gost2012_256(), {}, pkcs}, kUnsupported},
        {{kRsa, {}, key}, {kPss, salt32, pss}, vyr::sOK},
        {{kRsa, {}, key}, {kPss, salt32, pkcs}, vyr::sFalse},
        {{kRsa, {}, key}, {kPss, salt20, pss}, vyr::sFalse},
        {{kRsa, {}, key}, {kPss, salt32, pss}, vyr::errUnexpected, digests::Sha1()},
        {{kPss, {}, key}, {kPss, salt32, pss}, vyr::sOK},
        {{kPss, salt20, key}, {kPss, salt32, pss}, vyr::sOK},
        {{kPss, salt256, key}, {kPss, salt32, pss}, kBad},
        {{kPss, allDefaults, key}, {kPss, salt32, pss}, kBad},
        {{kPss, salt32, key}, {kPss, {}, pss}, kUnsupported},
    };
    for (const auto& test : cases)
    {
        // The digest is the same 32 bytes in each case, even where another hash is named. The
        // streamed index identifies the failing row.
        EXPECT_EQ(verifier_->VerifyDigestUsingPublicKey(test.key, test.signature, {test.hash, digest}), test.result)
            << &test - cases;
    }
    // The signature without a hash identifier is also compared by content, so another digest of
    // the right length is refused.
    EXPECT_EQ(verifier_->VerifyDigestUsingPublicKey({kRsa, {}, key}, {kRsa, {}, bare},
                                                    {digests::Sha256(), test::Bytes(32, 0x5B)}),
              vyr::sFalse);
}

} // namespace
} // namespace crypto::crypto_provider
