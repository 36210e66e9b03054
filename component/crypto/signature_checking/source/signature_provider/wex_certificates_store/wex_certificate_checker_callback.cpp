#include "wex_certificate_checker_callback.h"

#include <vyr/trace.h>

namespace crypto::signature_checking::internal {
namespace {

CertificateStatus ConvertStatus(reputation::Status status) noexcept
{
    switch (status)
    {
    case reputation::Status::ExplicitlyTrusted:
        return CertificateStatus::ExplicitlyTrusted;
    case reputation::Status::Trusted:
        return CertificateStatus::Trusted;
    case reputation::Status::Untrusted:
        return CertificateStatus::Untrusted;
    default:
        return CertificateStatus::Unknown;
    }
}

VerdictSource ConvertSource(reputation::Source source) noexcept
{
    switch (source)
    {
    case reputation::Source::Thumbprint:
        return VerdictSource::Thumbprint;
    case reputation::Source::PublicKey:
        return VerdictSource::PublicKey;
    default:
        return VerdictSource::None;
    }
}

struct Period
{
    /// The latest entry issued at or before the time; of two issued together, the one listed later.
    const reputation::StatusEntry* inForce = nullptr;
    /// The earliest entry issued after it.
    const reputation::StatusEntry* next = nullptr;
};

/// The cloud lists its entries by date, but the choice does not rest on that: a list out of order must not bring
/// back a trust that a later entry ended.
Period FindPeriod(const vyr::vector_t<reputation::StatusEntry>& list, TimeValue time) noexcept
{
    Period period;
    for (const reputation::StatusEntry& entry : list)
    {
        if (entry.issuedDateTime <= time)
        {
            if (!period.inForce || entry.issuedDateTime >= period.inForce->issuedDateTime)
                period.inForce = &entry;
        }
        else if (!period.next || entry.issuedDateTime < period.next->issuedDateTime)
        {
            period.next = &entry;
        }
    }
    return period;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const reputation::CertificateReputation& answer)
{
    stream << "source = " << answer.source << ", ttl = " << answer.ttl << ", StatusList: ";
    for (const reputation::StatusEntry& entry : answer.statusList)
        stream << "status = " << entry.status << ", issuedDateTime = " << entry.issuedDateTime << ", ";
    return stream;
}

} // namespace

WexCertificateCheckerCallback::WexCertificateCheckerCallback(vyr::ITracer* tracer, TimeValue signingTime)
    : tracer_(tracer), signingTime_(signingTime)
{
    VYR_TRACE_INFO(tracer_, "Signing Time: " << signingTime_);
}

vyr::result_t WexCertificateCheckerCallback::OperationCompleted(const reputation::CertificateReputation* answer)
{
    if (!answer)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_INFO(tracer_, "Got wex reputation: " << *answer);

    const Period period = FindPeriod(answer->statusList, signingTime_);
    result_ = {
        .result = period.inForce ? ConvertStatus(period.inForce->status) : CertificateStatus::Unknown,
        .ttl = answer->ttl,
        .certificateEndDate = period.next ? period.next->issuedDateTime : TimeValue(),
        .verdictSource = ConvertSource(answer->source),
    };
    // The verifier reads the date of a distrust as its beginning, and this one has begun, whatever entry follows.
    if (result_.result == CertificateStatus::Untrusted)
        result_.certificateEndDate = {};
    resultCode_ = vyr::sOK;
    return vyr::sOK;
}

vyr::result_t WexCertificateCheckerCallback::OperationFailed(vyr::result_t code)
{
    VYR_TRACE_INFO(tracer_, "Unable to get reputation: " << vyr::FormatResult(code));
    resultCode_ = code;
    result_.result = CertificateStatus::Unknown;
    return vyr::sOK;
}

} // namespace crypto::signature_checking::internal
