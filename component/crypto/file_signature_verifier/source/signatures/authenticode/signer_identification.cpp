#include "signatures/authenticode/signer_verification.h"

#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

struct CertificateId
{
    vyr::u16string_t issuer;
    vyr::u16string_t serialNumber;
};

using CertificateIds = vyr::vector_t<CertificateId>;

vyr::result_t ReadCertificateIds(vyr::ITracer* tracer, const SignatureDetails& details, CertificateIds& ids)
{
    const crypto::crypto_provider::PkcsProcessor parser(tracer);
    for (const vyr::ByteRange body : details.certificates)
    {
        CertificateId& id = ids.emplace_back();
        VYR_PASS_IF_FAILED(parser.GetCertificateIdFields(body, id.serialNumber, id.issuer));
    }
    return vyr::sOK;
}

/// The position of the first match, or the number of certificates.
std::uint32_t FindCertificate(const CertificateIds& ids, const vyr::u16string_t& issuer,
                              const vyr::u16string_t& serialNumber)
{
    const auto found = std::find_if(ids.begin(), ids.end(), [&](const CertificateId& id) {
        return id.issuer == issuer && id.serialNumber == serialNumber;
    });
    return static_cast<std::uint32_t>(found - ids.begin());
}

void FindTimestampSigner(vyr::ITracer* tracer, const SignatureDetails& details, const CertificateIds& ids,
                         SignerPositions& positions)
{
    const vyr::u16string_t& issuer = details.counterSignerIssuer;
    const vyr::u16string_t& serialNumber = details.counterSignerSerialNumber;
    positions.timestamp = static_cast<std::uint32_t>(ids.size());
    if (issuer.empty() && serialNumber.empty())
        return;

    VYR_TRACE_INFO(tracer, "Timestamp issuerDN: " << issuer << ", serialNumber: " << serialNumber);
    if (issuer.empty() || serialNumber.empty())
    {
        VYR_TRACE_WARNING(tracer, "Timestamp info detected, but SN or issuerDN is absent");
        positions.timestampUnidentified = true;
        return;
    }

    positions.timestamp = FindCertificate(ids, issuer, serialNumber);
    positions.timestampUnidentified = positions.timestamp == ids.size();
    if (positions.timestampUnidentified)
        VYR_TRACE_WARNING(tracer, "Failed to find issuer timestamp certificate by issuerDN ("
                                      << issuer << ") and serial number (" << serialNumber << ") in certificates list");
}

} // namespace

vyr::result_t IdentifyAndVerifySigner(vyr::ITracer* tracer, SignatureVerificationData& data)
{
    const SignatureDetails& details = data.signatureDetails;
    if (details.certificates.empty())
        return vyr::sOK;

    VYR_TRACE_INFO(tracer, "issuerDN: " << details.signerIssuer << ", serialNumber: " << details.signerSerialNumber);
    if (details.signerIssuer.empty() || details.signerSerialNumber.empty())
    {
        VYR_TRACE_ERROR(tracer, "signerInfo.issuerDN or signerInfo.certificateSerialNumber is empty");
        return data.SetResultByCode(ProviderResult::CertificateInvalid);
    }

    CertificateIds ids;
    if (const vyr::result_t read = ReadCertificateIds(tracer, details, ids); vyr::FAILED(read))
    {
        VYR_TRACE_ERROR(tracer, "result=" << vyr::FormatResult(read)
                                          << ", message=Failed to get certificate serial and issuer.");
        return data.SetResultByCode(ProviderResult::EncodingError);
    }

    SignerPositions positions{FindCertificate(ids, details.signerIssuer, details.signerSerialNumber)};
    if (positions.signer == ids.size())
    {
        VYR_TRACE_WARNING(tracer, "Failed to find issuer certificate by issuerDN ("
                                      << details.signerIssuer << ") and serial number (" << details.signerSerialNumber
                                      << ") in certificates list");
        return data.SetResultByCode(ProviderResult::CertificateInvalid);
    }

    FindTimestampSigner(tracer, details, ids, positions);
    return VerifyCertificate(tracer, positions, data);
}

} // namespace filesystem_services::authenticode
