#include "signatures/authenticode/digest_checks.h"

#include "internal_factory.h"
#include "signatures/authenticode/encrypted_digest_verifier.h"

#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/certificate_fields.h>
#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

namespace der = crypto::asn1::der;
namespace provider = crypto::crypto_provider;

vyr::result_t Mismatch(vyr::ITracer* tracer, const char* reason)
{
    VYR_TRACE_INFO(tracer, reason);
    return ProviderResult::BadDigest;
}

vyr::result_t VerifyContentDigest(vyr::ITracer* tracer, const EncryptedDigestVerifier& verifier,
                                  const SignatureDetails& details)
{
    if (details.messageDigest.empty())
        return Mismatch(tracer, "VerifyMessageDigest: message digest MUST be present in authenticated attributes");

    vyr::Bytes digest;
    VYR_RETURN_IF_FAILED(tracer, verifier.CalculateHash(details.content, details.digestAlgorithm, digest),
                         "failed to calculate message digest");
    if (digest != details.messageDigest)
        return Mismatch(
            tracer,
            "VerifyMessageDigest: hash of message content is not equal to messageDigest(authenticated attributes)");
    return vyr::sOK;
}

/// Ties the time to this signature. An empty imprint ties it to nothing and fails like any other.
vyr::result_t VerifyImprint(vyr::ITracer* tracer, const EncryptedDigestVerifier& verifier,
                            const SignatureDetails& details)
{
    vyr::Bytes digest;
    VYR_RETURN_IF_FAILED(
        tracer, verifier.CalculateHash(details.signerSignature.signature, details.imprintDigestAlgorithm, digest),
        "failed to calculate hash of encryptedDigest");
    if (digest != details.imprintDigest)
        return Mismatch(tracer,
                        "hash of encryptedDigest(baseSignature) is not equal to messageDigest(counterSignature)");
    return vyr::sOK;
}

/// The authority signs only its attributes, so a token without a message digest leaves time and imprint unsigned.
vyr::result_t VerifyTokenDigest(vyr::ITracer* tracer, const EncryptedDigestVerifier& verifier,
                                const SignatureDetails& details)
{
    vyr::Bytes digest;
    VYR_RETURN_IF_FAILED(tracer,
                         verifier.CalculateHash(details.timestampContent, details.counterSignerDigestAlgorithm, digest),
                         "failed to calculate message digest of timestamp token");
    if (digest != details.counterSignerMessageDigest)
        return Mismatch(tracer, "hash of timestamp token is not equal to messageDigest(authenticated attributes)");
    return vyr::sOK;
}

/// A signature algorithm that Java takes in a JAR beyond those that the crypto provider takes in every format, with the
/// digest that it names and the algorithm of the key that makes it.
struct JavaSignatureRow
{
    vyr::ByteRange signature;
    vyr::ByteRange digest;
    vyr::ByteRange key;
};

constexpr JavaSignatureRow kJavaSignatureAlgorithms[] = {
    {der::signature_algorithms::DsaWithSha384(), der::digest_algorithms::Sha384(), der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::DsaWithSha512(), der::digest_algorithms::Sha512(), der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::DsaWithSha3_224(), der::digest_algorithms::Sha3_224(),
     der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::DsaWithSha3_256(), der::digest_algorithms::Sha3_256(),
     der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::DsaWithSha3_384(), der::digest_algorithms::Sha3_384(),
     der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::DsaWithSha3_512(), der::digest_algorithms::Sha3_512(),
     der::encryption_algorithms::Dsa()},
    {der::signature_algorithms::EcdsaWithSha3_224(), der::digest_algorithms::Sha3_224(),
     der::encryption_algorithms::EcDsa()},
    {der::signature_algorithms::EcdsaWithSha3_256(), der::digest_algorithms::Sha3_256(),
     der::encryption_algorithms::EcDsa()},
    {der::signature_algorithms::EcdsaWithSha3_384(), der::digest_algorithms::Sha3_384(),
     der::encryption_algorithms::EcDsa()},
    {der::signature_algorithms::EcdsaWithSha3_512(), der::digest_algorithms::Sha3_512(),
     der::encryption_algorithms::EcDsa()},
    {der::signature_algorithms::Sha3_224WithRsa(), der::digest_algorithms::Sha3_224(),
     der::encryption_algorithms::Rsa()},
    {der::signature_algorithms::Sha3_256WithRsa(), der::digest_algorithms::Sha3_256(),
     der::encryption_algorithms::Rsa()},
    {der::signature_algorithms::Sha3_384WithRsa(), der::digest_algorithms::Sha3_384(),
     der::encryption_algorithms::Rsa()},
    {der::signature_algorithms::Sha3_512WithRsa(), der::digest_algorithms::Sha3_512(),
     der::encryption_algorithms::Rsa()},
};

/// The signer's algorithm as its format's own verifier takes it. Java verifies a JAR signed with DSA over SHA-384 or
/// SHA-512 (jarsigner's -sigalg SHA384withDSA and SHA512withDSA; FIPS 186-4 §4.6 signs the leftmost bits of a longer
/// digest), and with RSA, DSA or ECDSA over SHA-3 (-sigalg SHA3-256withRSA and the like; FIPS 202, RFC 8702), where
/// apksigner refuses those in an APK, and no verifier of another format is known to take them. In a JAR such a
/// signature is one of its key's algorithm over the signer's digest, which must be the one that the algorithm names.
/// So it is also for the authority whose timestamp a JAR's block carries, which Java verifies alike; in an APK too,
/// where apksigner reads no timestamp and Java alone speaks for it (`java` is then the block's, not the signer's).
provider::SignatureData JavaSignatureAlgorithm(bool java, const provider::SignatureData& signerSignature,
                                               vyr::ByteRange digestAlgorithm)
{
    provider::SignatureData signature = signerSignature;
    if (!java)
        return signature;
    for (const JavaSignatureRow& row : kJavaSignatureAlgorithms)
    {
        if (signature.algorithm == row.signature && digestAlgorithm == row.digest)
            signature.algorithm = row.key;
    }
    return signature;
}

bool IsNonZeroByte(std::uint8_t byte)
{
    return byte != 0;
}

} // namespace

vyr::result_t VerifyMessageDigest(vyr::ITracer* tracer, const SignatureVerificationData& data, ICertificate& signer)
{
    const SignatureDetails& details = data.signatureDetails;
    VYR_TRACE_INFO(tracer);
    vyr::intrusive_ptr<provider::IDigestVerifier> digestVerifier;
    const provider::CertificateFields* fields = nullptr;
    VYR_RETURN_IF_FAILED(tracer, crypto::fsv::GetInternalFactory()->GetDigestVerifier(tracer, digestVerifier));
    VYR_RETURN_IF_FAILED(tracer, signer.GetFields(&fields));
    const bool java = data.state.Has(StateFlag::JarSigner);
    const EncryptedDigestVerifier verifier(tracer, digestVerifier.get(), java);

    // Without attributes the signature value covers the content itself.
    if (!details.authenticatedAttributes.empty())
        VYR_PASS_IF_FAILED(VerifyContentDigest(tracer, verifier, details));

    const vyr::result_t result = verifier.Verify(
        fields->subjectPublicKeyInfo, JavaSignatureAlgorithm(java, details.signerSignature, details.digestAlgorithm),
        {details.digestAlgorithm, details.catalogContentHash}, details.content, details.authenticatedAttributes,
        details.flags.Has(provider::SignedDataFlag::Detached));
    VYR_RETURN_IF_FAILED(tracer, result, "failed to verify encrypted message digest");
    VYR_TRACE_INFO(tracer, "VerifyMessageDigest res = " << result);
    return result == vyr::sOK ? vyr::sOK : ProviderResult::BadDigest;
}

vyr::result_t VerifyCounterSignatureMessageDigest(vyr::ITracer* tracer, const SignatureVerificationData& data,
                                                  ICertificate& counterSigner)
{
    const SignatureDetails& details = data.signatureDetails;
    VYR_TRACE_INFO(tracer);
    vyr::intrusive_ptr<provider::IDigestVerifier> digestVerifier;
    const provider::CertificateFields* fields = nullptr;
    VYR_RETURN_IF_FAILED(tracer, crypto::fsv::GetInternalFactory()->GetDigestVerifier(tracer, digestVerifier));
    VYR_RETURN_IF_FAILED(tracer, counterSigner.GetFields(&fields));
    const bool java = data.state.Has(StateFlag::JarBlock);
    const EncryptedDigestVerifier verifier(tracer, digestVerifier.get(), java);

    VYR_PASS_IF_FAILED(VerifyImprint(tracer, verifier, details));
    if (!details.timestampContent.empty())
        VYR_PASS_IF_FAILED(VerifyTokenDigest(tracer, verifier, details));

    const vyr::result_t result =
        verifier.Verify(fields->subjectPublicKeyInfo,
                        JavaSignatureAlgorithm(java, details.counterSignature, details.counterSignerDigestAlgorithm),
                        {details.counterSignerDigestAlgorithm, {}}, {}, details.counterSignerAuthenticatedAttributes);
    VYR_RETURN_IF_FAILED(tracer, result, "failed to verify encrypted message digest");
    VYR_TRACE_INFO(tracer, "res = " << result);
    return result == vyr::sOK ? vyr::sOK : ProviderResult::BadDigest;
}

std::optional<provider::SignatureData> MakeRawSignatureInfo(vyr::ByteRange keyAlgorithm, vyr::ByteRange value)
{
    if (keyAlgorithm == der::encryption_algorithms::Dsa() || keyAlgorithm == der::encryption_algorithms::EcDsa())
    {
        der::ByteSpan padding = value;
        if (!der::ByteSpanGetAsn1Element(padding, &value, der::kAsn1Sequence) ||
            std::any_of(padding.begin(), padding.end(), IsNonZeroByte))
            return std::nullopt;
    }
    return provider::SignatureData{keyAlgorithm, {}, value};
}

} // namespace filesystem_services::authenticode
