// What a verifier holds.
#pragma once

#include <crypto/qel/core/revocation_checker.h>

#include "certificate_store.h"

namespace crypto::qel {

struct QelSignaturesCatalogue
{
    QelVector<QelHashGroup> hashGroups;
    QelVector<QelCatalogueSigner> signers;
};

struct QelVerifier : QelObject
{
    QelCertificateStorePtr trustedRoots;
    QelRevocationCheckerPtr revocationChecker;
    /// Objects are hashed with it, and signatures must use it.
    QelHashAlgorithm hashAlgorithm = qelGost3411_2012_256;
    QelVector<QelSignaturesCatalogue> signaturesCatalogs;
    QelCertificateStorePtr extraCertificates; ///< May be null.
};

} // namespace crypto::qel
