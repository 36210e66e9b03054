// Certificates that own their bytes, the checks of a trusted root, and the immutable stores that verifiers share.
#pragma once

#include <crypto/qel/core/result_handler.h>
#include <vyr/intrusive_ptr.h>

namespace crypto::qel {

QelResult QelCertificateRecordParse(ByteSpan der, QelCertificateRecord& record);

/// A root is a self-signed CA certificate with a key identifier.
QelResult QelCheckTrustedRootCertificate(const AsndCertificate& certificate);

/// Appends the roots that `records` does not hold yet. The handler hears of a refused one, counted from `firstIndex`.
QelResult QelAddTrustedRoots(vyr::range_t<const ByteSpan> roots, std::size_t firstIndex, QelResultHandler& handler,
                             QelVector<QelCertificateRecord>& records);

/// An empty identifier names no certificate: a signer named by issuer and serial number has none, and must not be
/// taken for one whose identifier is empty.
bool QelHasKeyIdentifier(const AsndCertificate& certificate, ByteSpan keyIdentifier);

class QelCertificateStore final : public QelSharedObject
{
public:
    explicit QelCertificateStore(QelVector<QelCertificateRecord> records)
        : QelSharedObject(kCounting<QelCertificateStore>), records_(std::move(records))
    {}

    const QelVector<QelCertificateRecord>& Records() const { return records_; }
    /// The first certificate with this subject key identifier, or null.
    const AsndCertificate* Find(ByteSpan keyIdentifier) const;

private:
    QelVector<QelCertificateRecord> records_;
};

using QelCertificateStorePtr = vyr::intrusive_ptr<QelCertificateStore>;

/// Needs the library initialised and at least one record; qelErrNotFound when a certificate has no key identifier to be
/// found by.
QelResult QelCreateCertificateStore(QelVector<QelCertificateRecord> records, QelCertificateStorePtr& store) noexcept;

} // namespace crypto::qel
