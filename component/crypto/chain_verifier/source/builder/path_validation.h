// Path validation (RFC 5280 §6.1) of a complete chain, by the crypto provider's validator.
#pragma once

#include "internal_certificates_chain.h"

namespace crypto::chain_verifier {

/// Writes the findings and the valid policies into `chain`, which is unusable after a failure.
vyr::result_t ValidateCertificateChain(vyr::ITracer* tracer, ICryptoProvider& cryptoProvider,
                                       InternalCertificatesChain& chain, KeyPurpose keyPurpose,
                                       vyr::datetime::TimeValue timestamp);

} // namespace crypto::chain_verifier
