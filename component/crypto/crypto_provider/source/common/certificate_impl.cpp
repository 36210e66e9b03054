/*
 * Makes a certificate object from a body and answers questions about it. The constructor parses
 * the body and prepares the names, the digest and the serial number, throwing on failure, and
 * CreateNewCertificate turns that into a result code. Simple names, attributes, thumbprints and
 * public keys are worked out on each call. The ranges and the fields pointer that the getters hand
 * out refer to memory inside the object, so they must not outlive it. The self-signed verdict is
 * set from outside after construction.
 */
#include "common/certificate_impl.h"

#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <crypto/crypto_provider/canonical_public_key.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace crypto::crypto_provider::common {
namespace {

/// Empty when the name cannot be rendered.
vyr::u16string_t RenderName(const NameData& name)
{
    vyr::string_t text;
    vyr::u16string_t wide;
    // A name that does not render leaves the text empty, while a failed conversion to UTF-16
    // throws and so stops the construction.
    if (asn1::der::RdnSequenceToString(name.encoded, text))
        VYR_CHECK_RESULT(vyr::text::ConvertUtf8ToUtf16(text, wide));
    return wide;
}

} // namespace

CertificateImpl::CertificateImpl(vyr::ITracer* tracer, vyr::ByteRange body) : tracer_(tracer), certificate_(tracer)
{
    // Loading comes first because everything below reads the parsed fields.
    VYR_CHECK_RESULT(certificate_.LoadFromBlob(body), "invalid certificate body");
    const CertificateFields& fields = certificate_.Fields();
    issuerName_ = RenderName(fields.issuer);
    subjectName_ = RenderName(fields.subject);
    tbsDigest_ = certificate_.CalculateTbsDigest();
    serialNumber_ = vyr::ToBytes(fields.serialNumber);
    // DER stores an integer with the highest byte first. The copy is turned round, so 01 02 03 is
    // kept as 03 02 01, and a caller that compares it with the encoded field must allow for that.
    std::reverse(serialNumber_.begin(), serialNumber_.end());
}

vyr::result_t CertificateImpl::GetName(CertificateNameType type, vyr::u16string_t* name)
try
{
    switch (type)
    {
    case CertificateNameType::SimpleName:
        return GetSimpleName(*name);
    case CertificateNameType::Subject:
        *name = subjectName_;
        return vyr::sOK;
    case CertificateNameType::Issuer:
        *name = issuerName_;
        return vyr::sOK;
    }
    // Reached for a type outside the three cases.
    return vyr::errNotSupported;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateImpl::GetSimpleName(vyr::u16string_t& name) const
{
    vyr::string_t text;
    // Unlike the stored subject, which stays empty when it cannot be rendered, a missing display
    // name is an error.
    if (!asn1::der::GetDisplayName(certificate_.Fields().subject.encoded, text))
        VYR_RETURN(tracer_, ProviderResult::TrustFailure);
    VYR_RETURN_IF_FAILED(tracer_, vyr::text::ConvertUtf8ToUtf16(text, name));
    return vyr::sOK;
}

vyr::result_t CertificateImpl::GetNameAttribute(vyr::ByteRange type, vyr::u16string_t* value)
try
{
    vyr::string_t text;
    // The subject alone is searched, so an attribute found just in the issuer gives errNotFound.
    if (!asn1::der::GetRdnAttributeValue(certificate_.Fields().subject.encoded, type, text))
        VYR_RETURN(tracer_, vyr::errNotFound);
    VYR_RETURN_IF_FAILED(tracer_, vyr::text::ConvertUtf8ToUtf16(text, *value));
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateImpl::GetSerialNumber(vyr::ByteRange* serialNumber)
{
    *serialNumber = serialNumber_;
    return vyr::sOK;
}

vyr::result_t CertificateImpl::GetThumbprint(HashType type, vyr::Bytes* thumbprint)
{
    // Hashes the whole body, signature included, whereas the TBS digest leaves the signature out.
    return GetCertificateThumbprint(tracer_, type, certificate_.Body(), thumbprint);
}

// The key goes through CanonicalPublicKey, so its bytes need not match the encoded ones; the
// parameters are copied as they are. The type and the parameters are written first, so a failure
// can leave the outputs partly filled.
vyr::result_t CertificateImpl::GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey)
try
{
    const CertificateFields& fields = certificate_.Fields();
    *type = fields.publicKeyType;
    *parameters = vyr::ToBytes(fields.subjectPublicKeyInfo.parameters);
    *publicKey = CanonicalPublicKey(fields.publicKeyType, fields.subjectPublicKeyInfo.parameters,
                                    fields.subjectPublicKeyInfo.publicKey);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateImpl::GetValidityPeriod(vyr::datetime::TimeValue* notBefore,
                                                 vyr::datetime::TimeValue* notAfter)
{
    *notBefore = certificate_.Fields().notBefore;
    *notAfter = certificate_.Fields().notAfter;
    return vyr::sOK;
}

vyr::result_t CertificateImpl::IsSelfSigned()
{
    // One read of the atomic, so that both tests below see the same value even if another thread
    // sets the verdict in between.
    const SelfSigned verdict = selfSigned_;
    if (verdict == SelfSigned::Unknown)
        VYR_RETURN(tracer_, vyr::errInvalidState);
    return verdict == SelfSigned::Yes ? vyr::sOK : vyr::sFalse;
}

vyr::result_t CertificateImpl::SetSelfSigned(bool selfSigned)
{
    // The last call wins: either verdict can replace the other.
    selfSigned_ = selfSigned ? SelfSigned::Yes : SelfSigned::No;
    return vyr::sOK;
}

// Compares the bodies byte by byte, so a renewed certificate with the same names and key is a
// different one.
vyr::result_t CertificateImpl::IsTheSame(ICertificate* other)
{
    vyr::ByteRange otherBody;
    VYR_RETURN_IF_FAILED(tracer_, other->GetBody(&otherBody));
    return otherBody == certificate_.Body() ? vyr::sOK : vyr::sFalse;
}

vyr::result_t CertificateImpl::GetFields(const CertificateFields** fields)
{
    *fields = &certificate_.Fields();
    return vyr::sOK;
}

vyr::result_t CertificateImpl::GetTbsDigest(vyr::ByteRange* digest)
{
    *digest = tbsDigest_.digest;
    return vyr::sOK;
}

vyr::result_t CertificateImpl::GetBody(vyr::ByteRange* body)
{
    *body = certificate_.Body();
    return vyr::sOK;
}

vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, vyr::ByteRange body, ICertificate** certificate)
try
{
    *certificate = vyr::MakeObject<CertificateImpl>(tracer, body).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::crypto_provider::common
