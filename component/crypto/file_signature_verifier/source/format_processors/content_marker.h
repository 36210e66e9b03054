// For formats that compare their content themselves. The signature is said to state the "matched" marker, the format
// leaves its finding in the Formal slot, and the pipeline compares the two like any digests.
#pragma once

#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// Makes the "matched" marker the digest that the signature states.
void DeclareContentMarker(SignatureVerificationData& data);

/// Whether the caller's hint already holds a finding, of either kind. Any other hint is traced and cleared.
bool UseContentMarkerHint(vyr::ITracer* tracer, SignatureVerificationData& data);

/// Declares the marker, and tells whether the format must now compare its content: not when a hint holds the finding
/// or the caller has ruled the comparison out.
bool BeginContentCheck(vyr::ITracer* tracer, SignatureVerificationData& data);

void SetContentMarker(SignatureVerificationData& data, bool matched);

} // namespace filesystem_services::authenticode
