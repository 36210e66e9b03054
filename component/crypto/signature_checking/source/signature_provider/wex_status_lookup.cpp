#include "wex_status_lookup.h"

#include "details/printers.h"

#include <cryptolib_binding/digests.h>
#include <vyr/trace.h>

#include <algorithm>

namespace crypto::signature_checking::internal {
namespace {

using vyr::text::hex_bytes;

vyr::result_t ExpectSource(vyr::ITracer* tracer, const CertificateStatusResult& answer, VerdictSource expected)
{
    if (answer.verdictSource != expected)
        VYR_RETURN(tracer, vyr::errInvalidType, "Invalid verdict source type: " << answer.verdictSource);
    return vyr::sOK;
}

vyr::result_t GetWexStatusByThumbprint(vyr::ITracer* tracer, IWexCertificatesStore& store, TimeValue time,
                                       const CertificateCheckInfo& query, CertificateStatusResult& answer)
{
    reputation::Sha1Thumbprint thumbprint;
    if (query.thumbprintHashType != HashType::Sha1)
        VYR_RETURN(tracer, vyr::errInvalidArgument,
                   "Invalid thumbprint hash algorithm: " << Named(query.thumbprintHashType));
    if (query.certificateThumbprint.size() != thumbprint.size())
        VYR_RETURN(tracer, vyr::errInvalidArgument, "Invalid thumbprint size: " << query.certificateThumbprint.size());
    std::copy_n(query.certificateThumbprint.begin(), thumbprint.size(), thumbprint.begin());

    VYR_TRACE_DEBUG(tracer, "Request WEX status for Thumbprint=" << hex_bytes(thumbprint));
    VYR_RETURN_IF_FAILED(tracer, store.GetCertificateStatusFromWex(&thumbprint, nullptr, time, answer));
    return ExpectSource(tracer, answer, VerdictSource::Thumbprint);
}

vyr::result_t GetWexStatusByPublicKey(vyr::ITracer* tracer, IWexCertificatesStore& store, TimeValue time,
                                      const CertificateCheckInfo& query, CertificateStatusResult& answer)
{
    if (query.certificatePublicKey.empty())
        VYR_RETURN(tracer, vyr::errInvalidArgument, "PublicKey is empty!");

    VYR_TRACE_DEBUG(tracer, "Request WEX status for PublicKey=" << hex_bytes(query.certificatePublicKey));
    const reputation::PublicKeyDigest digest = CalculateSha256(query.certificatePublicKey);
    VYR_RETURN_IF_FAILED(tracer, store.GetCertificateStatusFromWex(nullptr, &digest, time, answer));
    return ExpectSource(tracer, answer, VerdictSource::PublicKey);
}

vyr::result_t GetWexStatus(const CheckServices& services, const CertificateCheckInfo& query,
                           CertificateStatusResult& answer)
{
    const TimeValue time =
        query.signingTime != TimeValue() ? query.signingTime : services.currentTimeProvider->GetCurrentTime();
    return GetCertificateIdKind(query) == CertificateIdKind::Thumbprint
               ? GetWexStatusByThumbprint(services.tracer, *services.wexCertificatesStore, time, query, answer)
               : GetWexStatusByPublicKey(services.tracer, *services.wexCertificatesStore, time, query, answer);
}

/// A record without a status when the list has none.
ExtendedCertificateStatusResult FindFallback(vyr::ITracer* tracer, ICertificateStatusCache& list, vyr::ByteRange key)
{
    const ExtendedCertificateStatusResult* record = nullptr;
    const vyr::result_t result = list.Find(key, &record);
    if (record)
    {
        VYR_TRACE_INFO(tracer, "Status is taken from WEX fall-back list.");
        return *record;
    }
    if (result == vyr::errNotFound)
        VYR_TRACE_INFO(tracer, "Status is absent in WEX fall-back list.");
    else
        VYR_TRACE_ERROR(tracer, "result=" << vyr::FormatResult(result)
                                          << ", message=Failed to get status from WEX fall-back list.");
    return {};
}

ExtendedCertificateStatusResult AskWexOrFallback(const CheckServices& services, ICertificateStatusCache& fallbackList,
                                                 const CertificateCheckInfo& query)
{
    vyr::ITracer* const tracer = services.tracer;
    CertificateStatusResult answer;
    if (const vyr::result_t result = GetWexStatus(services, query, answer); vyr::FAILED(result))
    {
        VYR_TRACE_ERROR(tracer, "result=" << vyr::FormatResult(result) << ", message=Failed to get status from WEX.");
        return FindFallback(tracer, fallbackList, GetCertificateKey(query));
    }

    VYR_TRACE_INFO(tracer, "Status is obtained from WEX.");
    ExtendedCertificateStatusResult record = MakeStatusRecord(query, CertificateStatusSource::Wex, answer);
    if (const vyr::result_t result = fallbackList.Set(vyr::ToBytes(GetCertificateKey(query)), record);
        vyr::FAILED(result))
    {
        VYR_TRACE_RETURN(tracer, result, "Failed to add status to WEX log.");
        return {};
    }
    return record;
}

} // namespace

std::optional<ExtendedCertificateStatusResult> GetStatusFromWex(const CheckServices& services,
                                                                ICertificateStatusCache& fallbackList,
                                                                const CertificateCheckInfo& query)
{
    if (!services.wexCertificatesStore)
    {
        VYR_TRACE_DEBUG(services.tracer, "Skip WEX status request - no provider.");
        return std::nullopt;
    }
    if (query.certificateType != CertificateType::End)
    {
        VYR_TRACE_DEBUG(services.tracer, "Skip WEX status request for " << query.certificateType << ".");
        return std::nullopt;
    }

    ExtendedCertificateStatusResult record = AskWexOrFallback(services, fallbackList, query);
    if (record.status.result == CertificateStatus::Unknown)
        return std::nullopt;
    return record;
}

} // namespace crypto::signature_checking::internal
