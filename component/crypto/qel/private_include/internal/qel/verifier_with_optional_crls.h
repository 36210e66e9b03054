// A qel verifier for a caller that has the roots and the revocation databases at hand, without the host's providers.
#pragma once

#include <crypto/qel/signature_verifier.h>
#include <vyr/tracer.h>

namespace crypto::qel::service {

/// Trusts both lists. Unless `crlContainer` is empty, it must hold a database for each of `roots`.
vyr::result_t QelCreateVerifierWithOptionalCrls(vyr::ITracer* tracer, const CertificateSet& roots,
                                                const CertificateSet& optionalCrlRoots, vyr::ByteRange crlContainer,
                                                vyr::intrusive_ptr<IQelSignatureVerifier>& verifier);
vyr::result_t QelCreateVerifierWithOptionalCrls(vyr::ITracer* tracer, const CertificateSet& roots,
                                                vyr::ByteRange crlContainer,
                                                vyr::intrusive_ptr<IQelSignatureVerifier>& verifier);

} // namespace crypto::qel::service
