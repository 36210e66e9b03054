// Receives the cloud's answer to one request, and picks from it the status that held at the signing time.
#pragma once

#include "wex_certificates_store.h"

#include <vyr/implements.h>

namespace crypto::signature_checking::internal {

/// It has no lock: the outcome may be read only once the host has reported the operation as ended.
class WexCertificateCheckerCallback : public vyr::Implements<reputation::ICertificateReputationCallback>
{
public:
    WexCertificateCheckerCallback(vyr::ITracer* tracer, TimeValue signingTime);

    vyr::result_t OperationCompleted(const reputation::CertificateReputation* answer) override;
    vyr::result_t OperationFailed(vyr::result_t code) override;

    /// errInvalidState until the host has called.
    vyr::result_t GetResultCode() const noexcept { return resultCode_; }
    const CertificateStatusResult& GetResult() const noexcept { return result_; }

private:
    const vyr::TracerHolder tracer_;
    const TimeValue signingTime_;
    vyr::result_t resultCode_ = vyr::errInvalidState;
    CertificateStatusResult result_;
};

} // namespace crypto::signature_checking::internal
