// The system's verdict on a file is not final: its chains go through the module's own checks.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

namespace filesystem_services::authenticode {

/// Replaces the flags by what the code of a system check says. A failure that is no verdict is returned.
vyr::result_t SetSystemVerdict(vyr::result_t systemCode, SignatureVerificationData& data) noexcept;

/// Describes the signer and judges the chains of a system verdict that is in the record's flags. When certificates are
/// not to be validated, takes the system's trust away instead.
vyr::result_t ReviewSystemVerdict(vyr::ITracer* tracer, vyr::result_t systemCode, IFileVerificationResult& systemResult,
                                  SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
