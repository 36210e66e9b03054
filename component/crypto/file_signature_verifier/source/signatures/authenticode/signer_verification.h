// The verdict on one parsed signature: its signer's chains, its timestamp, its digests.
#pragma once

#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// Positions among the certificates of a parsed signature.
struct SignerPositions
{
    std::uint32_t signer = 0;
    /// Beyond the certificates when there is no timestamp certificate.
    std::uint32_t timestamp = 0;
    /// The signature has a timestamp, but not the certificate that it names.
    bool timestampUnidentified = false;
};

/// Finds the signers of the record's parsed signature by issuer and serial number, and calls VerifyCertificate.
/// A signer that cannot be found is a verdict too.
vyr::result_t IdentifyAndVerifySigner(vyr::ITracer* tracer, SignatureVerificationData& data);

/// sOK when the verdict, the signer's description and the verdict's lifetime are in the record's result.
vyr::result_t VerifyCertificate(vyr::ITracer* tracer, const SignerPositions& positions,
                                SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
