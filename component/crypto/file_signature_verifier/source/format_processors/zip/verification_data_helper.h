// Turns the outcome of a zip-family check into the verdict of a record.
#pragma once

#include "format_processors/zip/zip_result.h"
#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

class VerificationDataHelper
{
public:
    explicit VerificationDataHelper(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    /// A status and eZipInvalidFormat are verdicts and give sOK. Any other code withdraws trust and is returned.
    vyr::result_t PrepareVerificationDataByStatusCode(const ZipResult& status, SignatureVerificationData& data) const;
    /// Changes only a trusted verdict.
    void MakeSignatureUntrusted(SignatureVerificationData& data) const;
    /// Forgets everything but the state and that the file is signed.
    void MakeSignatureInvalid(SignatureVerificationData& data) const;

private:
    vyr::ITracer* tracer_;
};

} // namespace filesystem_services::authenticode
