/*
 * Decides whether a certificate is self-signed in two stages: its rendered subject and issuer must
 * be equal, and its signature must then verify with the certificate standing as its own issuer.
 * The name comparison goes back to the encoded names when the texts alone cannot settle it.
 */
#include "common/certificate_helper.h"

#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <internal/crypto_provider/certificate_fields.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::common {
namespace {

bool CanBeRendered(const NameData& name)
{
    // The text is thrown away; what counts is whether rendering succeeds.
    vyr::string_t text;
    return asn1::der::RdnSequenceToString(name.encoded, text);
}

} // namespace

vyr::result_t CertificateHelper::GetRenderedNames(ICertificate& certificate, RenderedNames& names)
{
    VYR_PASS_IF_FAILED(certificate.GetName(CertificateNameType::Issuer, &names.issuer));
    VYR_PASS_IF_FAILED(certificate.GetName(CertificateNameType::Subject, &names.subject));
    names.equal = names.subject == names.issuer;

    // Empty text stands both for the empty name and for one that failed to render.
    if (names.equal && names.subject.empty())
    {
        const CertificateFields* fields = nullptr;
        VYR_PASS_IF_FAILED(certificate.GetFields(&fields));
        // Two names that are really empty both render and stay equal. If either one fails to
        // render, the equality of the two empty texts is withdrawn.
        names.equal = CanBeRendered(fields->subject) && CanBeRendered(fields->issuer);
    }
    return vyr::sOK;
}

// An error result means that the names could not be obtained. A verification that fails, for
// whatever reason, is a success with the verdict false, and it is not attempted when the names
// differ.
vyr::result_t CertificateHelper::IsCertificateSelfSigned(const CertificateDigestVerifier& verifier,
                                                         ICertificate* certificate, bool* selfSigned)
{
    const vyr::TracerHolder& tracer = verifier.GetTracer();
    RenderedNames names;
    VYR_RETURN_IF_FAILED(tracer, GetRenderedNames(*certificate, names));
    VYR_TRACE_INFO(tracer, "Processing certificate, Subject: " << names.subject << "; Issuer: " << names.issuer);

    *selfSigned = names.equal && vyr::SUCCEEDED(verifier.VerifyCertificateDigest(certificate, certificate));
    if (names.equal)
        VYR_TRACE_DEBUG(tracer, (*selfSigned ? "Correct digest." : "Incorrect digest."));
    else
        VYR_TRACE_DEBUG(tracer, "Different subject and issuer.");
    VYR_TRACE_INFO(tracer, "Certificate " << (*selfSigned ? "IS" : "is NOT") << " self-signed.");
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::common
