/*
 * Joins the module's own parse of a certificate, kept by the base class, with the system's context
 * for it. Names come from the base class, the public key from the context, and the self-signed
 * answer from the engine's status where there is one. Of the two CreateNewCertificate functions,
 * one starts from bytes and has no trust status, while the other starts from an existing context
 * and takes the status it is given.
 */
#include "winapi/certificate_impl.h"

#include "winapi/trust_errors.h"
#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <crypto/crypto_provider/canonical_public_key.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

namespace {

struct KeyAlgorithm
{
    // Compared with the start of the identifier, so an entry may cover a whole branch.
    std::string_view oidPrefix;
    PublicKeyType type;
};

constexpr KeyAlgorithm kKeyAlgorithms[] = {
    {"1.2.840.113549", PublicKeyType::Rsa},
    {"1.2.840.10040.4.1", PublicKeyType::Dsa},
    {kEllipticCurveKeyOid, PublicKeyType::Ecdsa},
};

PublicKeyType FindKeyType(std::string_view oid)
{
    for (const KeyAlgorithm& algorithm : kKeyAlgorithms)
    {
        if (oid.starts_with(algorithm.oidPrefix))
            return algorithm.type;
    }
    return PublicKeyType::Unknown;
}

// Runs while the base class is being constructed, before the context is moved into its member. It
// throws on unusable content, but the context itself must not be null, which both
// CreateNewCertificate functions check first.
vyr::ByteRange BodyOf(const sys::CertContext& context)
{
    VYR_CHECK(context.info, "certificate has no information");
    VYR_CHECK(context.encoded.data && context.encoded.size != 0, "wrong certificate content");
    return ToRange(context.encoded);
}

} // namespace

CertificateImpl::CertificateImpl(vyr::ITracer* tracer, CertContextHolder context, SharedTrustStatus trustStatus)
    : Extends(tracer, BodyOf(*context)), tracer_(tracer), trustStatus_(std::move(trustStatus)),
      context_(std::move(context))
{}

vyr::result_t CertificateImpl::GetName(CertificateNameType type, vyr::u16string_t* name)
try
{
    vyr::u16string_t text;
    VYR_PASS_IF_FAILED(Extends::GetName(type, &text));

    // The base class gives the same empty text for a name without attributes and for one that does not decode.
    if (text.empty() && type != CertificateNameType::SimpleName)
    {
        const sys::CertInfo& info = *context_->info;
        vyr::string_t rendered;
        // The rendered text is thrown away; only whether the name decodes matters. A name that
        // decodes to nothing is returned as empty text with sOK.
        if (!asn1::der::RdnSequenceToString(ToRange(type == CertificateNameType::Issuer ? info.issuer : info.subject),
                                            rendered))
            VYR_RETURN(tracer_, ProviderResult::TrustFailure);
    }
    *name = std::move(text);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateImpl::GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey)
try
{
    const sys::PublicKeyInfo& key = context_->info->publicKey;
    // This and the next check return before any output is written, so the caller's values are
    // untouched for an empty key or an unknown algorithm.
    if (!key.algorithm || key.key.size == 0)
        return ProviderResult::EncodingError;

    const PublicKeyType keyType = FindKeyType(key.algorithm);
    if (keyType == PublicKeyType::Unknown)
    {
        VYR_TRACE_WARNING(tracer_, "unknown algorithm of certificate public key: " << key.algorithm);
        return ProviderResult::UnsupportedAlgorithm;
    }

    *type = keyType;
    parameters->assign(ToRange(key.parameters));
    *publicKey = CanonicalPublicKey(keyType, ToRange(key.parameters), ToRange(key.key));
    // Unused bits are only reported; the key is still returned.
    if (key.unusedBits != 0)
        VYR_TRACE_WARNING(tracer_, "certificate public key unused bits is not zero: " << key.unusedBits);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateImpl::IsSelfSigned()
{
    const sys::CertInfo& info = *context_->info;
    // A certificate made from bytes has no trust status, so its encoded issuer and subject names
    // are compared instead. "No" is sFalse, which is a success code, so callers must compare with
    // sOK.
    const bool selfSigned = trustStatus_
                                ? (trustStatus_->info & sys::kTrustSelfSigned) != 0
                                : api::CertCompareCertificateName(context_->encodingType, &info.issuer, &info.subject);
    return selfSigned ? vyr::sOK : vyr::sFalse;
}

vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, vyr::ByteRange body, ICertificate** certificate)
try
{
    // The system copies the encoded bytes into the context, so the caller may free `body`
    // afterwards. A null context throws on the next line and is turned into a result code by the
    // handler at the end.
    CertContextHolder context(api::CertCreateCertificateContext(sys::kAnyAsnEncoding, body.data(), body.size()));
    VYR_CHECK(context, "cannot parse encoded certificate");
    *certificate = vyr::MakeObject<CertificateImpl>(tracer, std::move(context), nullptr).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, const sys::CertContext* context, SharedTrustStatus trustStatus,
                                   ICertificate** certificate)
try
{
    // Only raises the reference count, so the caller still has to release its own reference.
    CertContextHolder reference(api::CertDuplicateCertificateContext(context));
    if (!reference)
        VYR_RETURN(tracer, MapLastErrorToResult(os::LastError()));
    *certificate = vyr::MakeObject<CertificateImpl>(tracer, std::move(reference), std::move(trustStatus)).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::crypto_provider::winapi
