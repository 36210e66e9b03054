/*
 * Maps the outcome of a check onto the record: a status changes the verdict, an error either
 * becomes one or is handed back, and success leaves the record as the caller filled it.
 */
#include "format_processors/zip/verification_data_helper.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {

vyr::result_t VerificationDataHelper::PrepareVerificationDataByStatusCode(const ZipResult& status,
                                                                          SignatureVerificationData& data) const
{
    // Tested ahead of the next branch, which would otherwise take this status for a failure and
    // withdraw trust instead of forgetting the signature.
    if (status == ZipVerifyStatus::NotSigned)
    {
        data.ForgetSignature();
    }
    else if (status.has_value() && status != ZipVerifyStatus::Succeeded)
    {
        if (status != ZipVerifyStatus::Untrusted)
            VYR_TRACE_INFO(tracer_, "Unexpected ZipVerifyStatus: " << static_cast<std::uint32_t>(status.value()));
        MakeSignatureUntrusted(data);
    }
    else if (!status.has_value())
    {
        if (status.error() != eZipInvalidFormat)
        {
            // Trust is withdrawn before the error is returned, so the record does not stay trusted
            // when the check could not finish.
            MakeSignatureUntrusted(data);
            VYR_RETURN(tracer_, status.error());
        }
        MakeSignatureInvalid(data);
    }
    VYR_RETURN_AT(tracer_, Info, vyr::sOK);
}

void VerificationDataHelper::MakeSignatureUntrusted(SignatureVerificationData& data) const
{
    VYR_TRACE_IMPORTANT(tracer_, "Signature verification failed");
    if (data.IsTrusted())
        data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit).Set(ResultFlag::Untrusted);
}

void VerificationDataHelper::MakeSignatureInvalid(SignatureVerificationData& data) const
{
    VYR_TRACE_IMPORTANT(tracer_, "Signature verification is invalid");
    // Taken before the reset, which drops the flag; it is put back below next to Invalid.
    const bool wasSigned = data.IsSigned();
    data.ResetResults(data.state);
    data.Flags().Set(ResultFlag::Signed, wasSigned).Set(ResultFlag::Invalid);
}

} // namespace filesystem_services::authenticode
