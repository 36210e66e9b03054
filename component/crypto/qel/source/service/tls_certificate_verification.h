// Judging a TLS certificate by the cross-signature that it carries.
#pragma once

#include <crypto/qel/signature_verifier.h>
#include <vyr/tracer.h>

namespace crypto::qel::service {

/// `result` is set with sOK and errObjectUntrusted. It has no flag for a certificate without a cross-signature, and at
/// least Signed for any other. `verifier` stays as it is.
vyr::result_t VerifyTlsCertificateImpl(vyr::ITracer* tracer, IQelSignatureVerifier& verifier,
                                       vyr::ByteRange certificate, vyr::ByteRange purpose,
                                       VerificationResultPtr& result);

} // namespace crypto::qel::service
