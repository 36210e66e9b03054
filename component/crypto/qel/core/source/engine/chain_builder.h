// Builds the chain of a signer by key identifiers, up to a trusted root. Findings go to the sink.
#pragma once

#include "verification_sink.h"

namespace crypto::qel {

/// Issuers come from `certificates`, then from the verifier's extra ones. A complete chain is also validated.
QelResult QelBuildCertificateChain(QelVerificationSink& sink, std::uint64_t signingTime,
                                   const QelVector<AsndCertificate>& certificates, ByteSpan signerIdentifier,
                                   QelCertificateChain& chain);

/// The same for the signer of the content, who must also be allowed to sign it.
QelResult QelBuildContentChain(QelVerificationSink& sink, std::uint64_t signingTime,
                               const QelVector<AsndCertificate>& certificates, ByteSpan signerIdentifier,
                               QelCertificateChain& chain);

} // namespace crypto::qel
