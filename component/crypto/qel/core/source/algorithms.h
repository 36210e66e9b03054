// The GOST algorithms by their identifiers, and signature checks with the key of a certificate.
#pragma once

#include <crypto/qel/core/gost_signature.h>
#include <crypto/qel/core/records.h>

namespace crypto::qel {

QelHashAlgorithm QelDigestAlgorithmFromOid(ByteSpan oid);
QelGostParameterSet QelCurveFromParameterSet(ByteSpan oid);

/// Whether both are GOST algorithms of the same size, without parameters.
bool QelCheckAlgorithmPair(const AsndAlgorithmIdentifier& digest, const AsndAlgorithmIdentifier& signature);

/// The digest is the one that goes with the key of `issuer`, whatever `subject` says.
QelResult QelVerifyCertificateSignature(const AsndCertificate& issuer, const AsndCertificate& subject);

/// `digest` was made with the digest algorithm of `signerInfo`, which must be the one that goes with the key.
QelResult QelVerifySignature(const QelSignerInfo& signerInfo, ByteSpan digest, const AsndCertificate& signer);

} // namespace crypto::qel
