// A verifier: trusted roots, a revocation checker, loaded catalogues and extra certificates.
//
// A verifier serves one thread at a time. Its clones share only what never changes.
#pragma once

#include <crypto/qel/core/revocation_checker.h>

namespace crypto::qel {

/// Each root is a self-signed CA certificate in DER with a key identifier and a serial number of its own. A root that
/// is given twice counts once.
QelResult QelCreateVerifier_Ex(vyr::range_t<const ByteSpan> roots, QelRevocationChecker* checker,
                               QelResultHandler& handler, QelHandle<QelVerifier>& verifier) noexcept;
/// Trusts both lists, with a checker for which the databases of `crlRoots` are optional.
QelResult QelCreateVerifierWithRevocation_Ex(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                             ByteSpan container, QelResultHandler& handler,
                                             QelHandle<QelVerifier>& verifier) noexcept;
// These two report to a default handler.
QelResult QelCreateVerifierWithRevocation(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                          ByteSpan container, QelHandle<QelVerifier>& verifier) noexcept;
QelResult QelCreateVerifierWithContainer(vyr::range_t<const ByteSpan> roots, ByteSpan container,
                                         QelHandle<QelVerifier>& verifier) noexcept;

QelResult QelCloneVerifier(const QelVerifier* verifier, QelHandle<QelVerifier>& clone) noexcept;
QelResult QelDestroyVerifier(QelHandle<QelVerifier>& verifier) noexcept;

/// Replaces the certificates that chains may use beside those of the signature. Each needs a key identifier.
QelResult QelSetExtraCertificates(QelVerifier* verifier, vyr::range_t<const ByteSpan> certificates) noexcept;

} // namespace crypto::qel
