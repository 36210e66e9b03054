#include "signatures/authenticode/signer_description.h"

#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/bin2str.h>
#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

namespace directory_names = crypto::asn1::der::directory_names;
using crypto::crypto_provider::CertificateNameType;

vyr::u16string_t NameOf(ICertificate& certificate, CertificateNameType type)
{
    vyr::u16string_t name;
    if (vyr::FAILED(certificate.GetName(type, &name)))
        name.clear();
    return name;
}

vyr::u16string_t AttributeOf(ICertificate& certificate, vyr::ByteRange type)
{
    vyr::u16string_t value;
    if (vyr::FAILED(certificate.GetNameAttribute(type, &value)))
        value.clear();
    return value;
}

} // namespace

void GetBasicSignatureInfo(vyr::ITracer* tracer, ICertificate& certificate, BasicSignatureInfo& info)
{
    info.signerName = NameOf(certificate, CertificateNameType::SimpleName);
    info.commonName = AttributeOf(certificate, directory_names::CommonName());
    info.organization = AttributeOf(certificate, directory_names::OrganizationName());
    if (info.organization.empty())
        info.organization = AttributeOf(certificate, directory_names::OrganizationalUnitName());
    if (vyr::FAILED(GetCertSerialNumber(tracer, certificate, info.serialNumber)))
        info.serialNumber.clear();
}

void GetAdditionalSignatureInfo(ICertificate& certificate, AdditionalSignatureInfo& info)
{
    info.issuerName = NameOf(certificate, CertificateNameType::Issuer);
    info.subjectName = NameOf(certificate, CertificateNameType::Subject);
    GetKeyIdentification(certificate, info);
}

void GetKeyIdentification(ICertificate& certificate, AdditionalSignatureInfo& info)
{
    info.thumbprintKind = HashType::Sha1;
    if (vyr::FAILED(certificate.GetThumbprint(HashType::Sha1, &info.thumbprint)))
    {
        info.thumbprintKind = HashType::None;
        info.thumbprint.clear();
    }

    vyr::Bytes parameters;
    if (vyr::FAILED(certificate.GetPublicKey(&info.publicKeyKind, &parameters, &info.publicKey)))
    {
        info.publicKeyKind = PublicKeyType::Unknown;
        info.publicKey.clear();
    }
}

void GetSignatureValidityTime(vyr::ITracer* tracer, ICertificate& certificate,
                              const CustomCertificateStatus& reputation, VerificationResult2& result)
{
    if (const vyr::result_t read = certificate.GetValidityPeriod(&result.validFrom, &result.validTo); vyr::FAILED(read))
    {
        VYR_TRACE_RETURN(tracer, read);
        VYR_TRACE_WARNING(tracer, "cannot get signature validity time");
        return;
    }

    VYR_TRACE_INFO(tracer, "certificate chain begin date = " << result.validFrom
                                                             << ", certificate chain end date = " << result.validTo);
    if (reputation.result != CertificateStatus::Unknown && reputation.certificateEndDate != TimeValue{})
        VYR_TRACE_INFO(tracer, "certificate chain end date (custom check) = " << reputation.certificateEndDate
                                                                              << " (not used in validTo result field)");
    VYR_TRACE_INFO(tracer, "result validFrom = " << result.validFrom << ", validTo = " << result.validTo);
}

vyr::result_t GetCertSerialNumber(vyr::ITracer* tracer, ICertificate& certificate, vyr::u16string_t& text)
{
    vyr::ByteRange serialNumber;
    VYR_RETURN_IF_FAILED(tracer, certificate.GetSerialNumber(&serialNumber));
    if (serialNumber.empty())
        VYR_RETURN(tracer, vyr::errUnspecifiedPlatform);

    // The certificate has turned the encoded octets round already, and bin2str expects them as encoded.
    vyr::Bytes encoded(serialNumber);
    std::reverse(encoded.begin(), encoded.end());
    text = crypto::crypto_provider::bin2str(encoded);
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
