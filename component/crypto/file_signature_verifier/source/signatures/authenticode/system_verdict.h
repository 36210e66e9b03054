// The system's verdict on a file is not final: its chains go through the module's own checks.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

namespace filesystem_services::authenticode {

/// The chains that the system judged a file by, as the module's own checks of that verdict leave them.
struct SystemChains
{
    TimeValue time{};
    /// The reputation that the chains' checks found for the signer; Unknown when they found none.
    CustomCertificateStatus reputation;
    vyr::intrusive_ptr<ICertificateChain> content;
    /// Null when the signature has no counter-signature.
    vyr::intrusive_ptr<ICertificateChain> counterSignature;
};

/// Runs the module's chain checks over the system's chains, which it leaves in `chains`, and lowers the verdict in
/// `data` by their outcome.
vyr::result_t VerifyChainByFileVerificationResult(vyr::ITracer* tracer, IFileVerificationResult& systemResult,
                                                  SignatureVerificationData& data, SystemChains& chains);

/// Replaces the flags by what the code of a system check says. A failure that is no verdict is returned.
vyr::result_t SetSystemVerdict(vyr::result_t systemCode, SignatureVerificationData& data) noexcept;

/// Describes the signer and judges the chains of a system verdict that is in the record's flags. When certificates are
/// not to be validated, takes the system's trust away instead.
vyr::result_t ReviewSystemVerdict(vyr::ITracer* tracer, vyr::result_t systemCode, IFileVerificationResult& systemResult,
                                  SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
