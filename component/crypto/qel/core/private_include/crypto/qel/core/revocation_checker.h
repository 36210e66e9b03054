// Answers a verifier's questions about revocation within the hierarchy of a trusted root.
#pragma once

#include <crypto/qel/core/result_handler.h>
#include <vyr/intrusive_ptr.h>

#include <type_traits>

namespace crypto::qel {

class QelRevocationChecker;

/// The table of a revocation checker: the counting operations, then the two checks.
struct QelRevocationCheckerTable
{
    QelSharedObjectTable shared;
    QelResult (*checkCertificate)(const QelRevocationChecker* checker, ByteSpan rootSerial, ByteSpan certificateSerial,
                                  std::uint64_t time, QelVerificationFlags& flags) noexcept;
    QelResult (*checkCertificateAndHash)(const QelRevocationChecker* checker, ByteSpan rootSerial,
                                         ByteSpan certificateSerial, QelHashAlgorithm hashAlgorithm, ByteSpan hash,
                                         QelVerificationFlags& flags) noexcept;
};

/// Both checks add Revoked or RevocationCheckSkipped to `flags` and clear nothing. They may run on several threads. A
/// kind of checker declares the two checks under these names and passes TableOf<itself> to this base.
class QelRevocationChecker : public QelSharedObject
{
public:
    QelResult CheckCertificate(ByteSpan rootSerial, ByteSpan certificateSerial, std::uint64_t time,
                               QelVerificationFlags& flags) const noexcept
    {
        return Checks().checkCertificate(this, rootSerial, certificateSerial, time, flags);
    }
    /// Whether the object with this hash is revoked for this signer.
    QelResult CheckCertificateAndHash(ByteSpan rootSerial, ByteSpan certificateSerial, QelHashAlgorithm hashAlgorithm,
                                      ByteSpan hash, QelVerificationFlags& flags) const noexcept
    {
        return Checks().checkCertificateAndHash(this, rootSerial, certificateSerial, hashAlgorithm, hash, flags);
    }

protected:
    explicit QelRevocationChecker(const QelRevocationCheckerTable& table) noexcept : QelSharedObject(table.shared) {}

    template <class T>
    static const QelRevocationCheckerTable& TableOf() noexcept
    {
        static_assert(
            !std::is_same_v<decltype(&T::CheckCertificate), decltype(&QelRevocationChecker::CheckCertificate)>,
            "the kind declares its own checks");
        static constexpr QelRevocationCheckerTable kTable = {
            kCounting<T>,
            [](const QelRevocationChecker* checker, ByteSpan rootSerial, ByteSpan certificateSerial, std::uint64_t time,
               QelVerificationFlags& flags) noexcept {
                return static_cast<const T*>(checker)->T::CheckCertificate(rootSerial, certificateSerial, time, flags);
            },
            [](const QelRevocationChecker* checker, ByteSpan rootSerial, ByteSpan certificateSerial,
               QelHashAlgorithm hashAlgorithm, ByteSpan hash, QelVerificationFlags& flags) noexcept {
                return static_cast<const T*>(checker)->T::CheckCertificateAndHash(rootSerial, certificateSerial,
                                                                                  hashAlgorithm, hash, flags);
            },
        };
        return kTable;
    }

private:
    /// The counting operations are the first member of the whole table.
    const QelRevocationCheckerTable& Checks() const noexcept
    {
        return *reinterpret_cast<const QelRevocationCheckerTable*>(&Table());
    }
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
