/*
 * Parses certificates into records that keep their own copy of the bytes, admits trusted roots and
 * finds certificates by key identifier. A root passes from QelAddTrustedRoots through parsing and
 * the root checks, and joins the list only after the last of them. QelCreateCertificateStore takes
 * over a finished list and builds a store from it, whose lookups go through QelHasKeyIdentifier.
 */
#include "certificate_store.h"

#include "algorithms.h"
#include "entry.h"

#include <algorithm>

namespace crypto::qel {
namespace {

QelResult AddTrustedRoot(ByteSpan der, QelVector<QelCertificateRecord>& records)
{
    if (!HaveData(der))
        return qelErrInvalidArgument;
    // Must precede the serial number check below, where the same root given twice would end in
    // qelErrAlreadyExists.
    if (std::any_of(records.begin(), records.end(), [&](const auto& known) { return der == known.der; }))
        return qelOk;

    QelCertificateRecord record;
    QEL_TRY(QelCertificateRecordParse(der, record));
    QEL_TRY(QelCheckTrustedRootCertificate(record.certificate));

    // The serial number of a root names its hierarchy in the revocation databases.
    const ByteSpan serialNumber = record.certificate.serialNumber;
    if (std::any_of(records.begin(), records.end(),
                    [&](const auto& known) { return known.certificate.serialNumber == serialNumber; }))
        return qelErrAlreadyExists;
    records.push_back(std::move(record));
    return qelOk;
}

} // namespace

QelResult QelCertificateRecordParse(ByteSpan der, QelCertificateRecord& record)
{
    QelCertificateRecord parsed;
    parsed.der = CopyBytes(der);
    // Parsing the copy instead of `der` keeps the fields independent of the caller's buffer.
    // `record` is replaced only on success.
    if (AsndParseAndValidateCertificate(parsed.der, parsed.certificate) != asn1::der::AsndResult::Ok)
        return qelErrInvalidFormat;
    record = std::move(parsed);
    return qelOk;
}

QelResult QelCheckTrustedRootCertificate(const AsndCertificate& certificate)
{
    if (certificate.issuer != certificate.subject || !certificate.hasSubjectKeyIdentifier ||
        !certificate.basicConstraints.cA)
        return qelErrInvalidValue;
    // Equal names alone do not make a certificate self-signed; its own key must also verify its
    // signature.
    return QelVerifyCertificateSignature(certificate, certificate);
}

// Stops at the first refused root and leaves the earlier ones in `records`.
QelResult QelAddTrustedRoots(vyr::range_t<const ByteSpan> roots, std::size_t firstIndex, QelResultHandler& handler,
                             QelVector<QelCertificateRecord>& records)
{
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        if (const QelResult result = AddTrustedRoot(roots[i], records); result < 0)
        {
            // With `firstIndex` 3, the second root of this list is reported as 4.
            handler.OnCertificateParsingFailed(static_cast<std::uint32_t>(firstIndex + i),
                                               HaveData(roots[i]) ? roots[i] : ByteSpan());
            return result;
        }
    }
    return qelOk;
}

bool QelHasKeyIdentifier(const AsndCertificate& certificate, ByteSpan keyIdentifier)
{
    return certificate.hasSubjectKeyIdentifier && !keyIdentifier.empty() &&
           certificate.subjectKeyIdentifier.keyIdentifier == keyIdentifier;
}

const AsndCertificate* QelCertificateStore::Find(ByteSpan keyIdentifier) const
{
    const auto found = std::find_if(records_.begin(), records_.end(), [&](const QelCertificateRecord& record) {
        return QelHasKeyIdentifier(record.certificate, keyIdentifier);
    });
    // The pointer leads into the store and must not outlive it.
    return found != records_.end() ? &found->certificate : nullptr;
}

QelResult QelCreateCertificateStore(QelVector<QelCertificateRecord> records, QelCertificateStorePtr& store) noexcept
{
    return Enter(!records.empty(), [&] {
        // An empty list would pass this test, so emptiness needs the separate condition given to
        // Enter.
        if (!std::all_of(records.begin(), records.end(),
                         [](const auto& record) { return record.certificate.hasSubjectKeyIdentifier; }))
            return qelErrNotFound;
        store = QelCertificateStorePtr::attach(new QelCertificateStore(std::move(records)));
        return qelOk;
    });
}

} // namespace crypto::qel
