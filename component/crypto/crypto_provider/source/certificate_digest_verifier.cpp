/*
 * Checks that one certificate's signature verifies with the public key of another. The subject
 * supplies the digest, its algorithm and the signature, the issuer supplies only its key, and the
 * digest verifier passed in at construction brings them together. Names and validity dates are not
 * compared here, so success says nothing about them.
 */
#include <internal/crypto_provider/certificate_digest_verifier.h>
#include <internal/crypto_provider/certificate_fields.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider {

CertificateDigestVerifier::CertificateDigestVerifier(vyr::ITracer* tracer, vyr::intrusive_ptr<IDigestVerifier> verifier)
    : tracer_(CreateCryptTracer(tracer)), verifier_(std::move(verifier))
{}

vyr::result_t CertificateDigestVerifier::VerifyCertificateDigest(ICertificate* subject, ICertificate* issuer) const
{
    const CertificateFields* subjectFields = nullptr;
    const CertificateFields* issuerFields = nullptr;
    VYR_RETURN_IF_FAILED(tracer_, subject->GetFields(&subjectFields), "cannot get subject fields");
    VYR_RETURN_IF_FAILED(tracer_, issuer->GetFields(&issuerFields), "cannot get issuer fields");
    return VerifyCertificateDigestImpl(subject, *subjectFields, *issuerFields);
}

vyr::result_t CertificateDigestVerifier::VerifyCertificateDigestImpl(ICertificate* subject,
                                                                     const CertificateFields& subjectFields,
                                                                     const CertificateFields& issuerFields) const
{
    // The digest itself starts empty and is filled by the next call; the algorithm comes from the
    // subject because it describes how the subject was signed.
    MessageDigestInfo digest{subjectFields.signatureDigestAlgorithm, {}};
    VYR_RETURN_IF_FAILED(tracer_, subject->GetTbsDigest(&digest.digest), "cannot get subject digest");

    const vyr::result_t result =
        verifier_->VerifyDigestUsingPublicKey(issuerFields.subjectPublicKeyInfo, subjectFields.signature, digest);
    VYR_RETURN_IF_FAILED(tracer_, result, "verification failed");
    // vyr::sFalse is a success code and passes the check above, so it is turned into an error
    // here; otherwise a caller that tests only for failure would take a mismatch for a match.
    return result == vyr::sFalse ? vyr::errNotMatched : vyr::sOK;
}

} // namespace crypto::crypto_provider
