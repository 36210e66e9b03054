// Catalogues: signed lists of the hashes of objects. Their signers are verified once, when they are loaded.
#pragma once

#include "verification_context.h"

namespace crypto::qel {

/// Appends the catalogue to those of the verifier, if at least one of its signers is trusted.
QelResult QelLoadCatalogue(QelVerifier& verifier, ByteSpan der, QelResultHandler& handler);

/// Trusted when a catalogue lists the digest and has a signer for the purpose, for whom the object is not revoked.
QelResult QelLookupCatalogues(const QelVerificationContext& context, ByteSpan digest, bool& trusted);

} // namespace crypto::qel
