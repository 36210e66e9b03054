// The way of a file's digests from the caller's hint into the record, against the signature, and back to the caller.
#pragma once

#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// Fills the record's slots from the hint in its settings. errNotInitialized when there is none.
vyr::result_t ReadFileHashHint(vyr::ITracer* tracer, SignatureVerificationData& data);

/// Puts the filled slots into the result's hint: one as it is, several in the combined form.
vyr::result_t WriteFileHashHint(vyr::ITracer* tracer, SignatureVerificationData& data);

/// Turns the verdict into a failure unless `calculated` is the digest that the signature states.
vyr::result_t CompareWithContentHash(vyr::ITracer* tracer, const HashValue& calculated,
                                     SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
