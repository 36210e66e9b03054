// Answers a verifier's questions about revocation within the hierarchy of a trusted root.
#pragma once

#include <crypto/qel/core/result_handler.h>
#include <vyr/intrusive_ptr.h>

namespace crypto::qel {

/// Both checks add Revoked or RevocationCheckSkipped to `flags` and clear nothing. They may run on several threads.
class QelRevocationChecker : public QelSharedObject
{
public:
    virtual QelResult CheckCertificate(ByteSpan rootSerial, ByteSpan certificateSerial, std::uint64_t time,
                                       QelVerificationFlags& flags) const noexcept = 0;
    /// Whether the object with this hash is revoked for this signer.
    virtual QelResult CheckCertificateAndHash(ByteSpan rootSerial, ByteSpan certificateSerial,
                                              QelHashAlgorithm hashAlgorithm, ByteSpan hash,
                                              QelVerificationFlags& flags) const noexcept = 0;
};

using QelRevocationCheckerPtr = vyr::intrusive_ptr<QelRevocationChecker>;

// The two checks against the database of one hierarchy; without a database they are skipped.
QelResult QelCheckCertificateInDatabase(const QelRevocationDb* database, ByteSpan certificateSerial, std::uint64_t time,
                                        QelVerificationFlags& flags) noexcept;
QelResult QelCheckCertificateAndHashInDatabase(const QelRevocationDb* database, ByteSpan certificateSerial,
                                               QelHashAlgorithm hashAlgorithm, ByteSpan hash,
                                               QelVerificationFlags& flags) noexcept;

/// Attaches each database of `container` to its root once its signature is verified. Unless the container is empty,
/// each of `roots` needs a database, and each of `crlRoots` does when `requireCrlRootDatabases` is set. The checker
/// answers qelErrUnknown for a root that it does not hold.
QelResult QelCreateRevocationChecker(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                     bool requireCrlRootDatabases, ByteSpan container, QelResultHandler& handler,
                                     QelRevocationCheckerPtr& checker) noexcept;

/// A checker that skips every check. Needs no initialisation.
QelResult QelCreateEmptyRevocationChecker(QelRevocationCheckerPtr& checker) noexcept;

/// qelOk when the database carries a signature that a revocation signer under `root` has made.
QelResult QelValidateRevocationDatabase(ByteSpan database, ByteSpan root, QelResultHandler& handler) noexcept;

} // namespace crypto::qel
