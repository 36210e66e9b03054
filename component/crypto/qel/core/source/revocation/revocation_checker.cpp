#include <crypto/qel/core/revocation_checker.h>
#include <crypto/qel/core/revocation_database.h>
#include <crypto/qel/core/verifier.h>

#include "certificate_store.h"
#include "engine/object_driver.h"
#include "entry.h"

#include <algorithm>

namespace crypto::qel {
namespace {

template <class Anchors>
auto* FindAnchor(Anchors& anchors, ByteSpan serialNumber)
{
    const auto found = std::find_if(anchors.begin(), anchors.end(), [&](const QelTrustAnchor& anchor) {
        return anchor.root.certificate.serialNumber == serialNumber;
    });
    return found != anchors.end() ? &*found : nullptr;
}

class AnchoredChecker final : public QelRevocationChecker
{
public:
    explicit AnchoredChecker(QelVector<QelTrustAnchor> anchors)
        : QelRevocationChecker(TableOf<AnchoredChecker>()), anchors_(std::move(anchors))
    {}

    const QelVector<QelTrustAnchor>& Anchors() const { return anchors_; }

    QelResult CheckCertificate(ByteSpan rootSerial, ByteSpan certificateSerial, std::uint64_t time,
                               QelVerificationFlags& flags) const noexcept
    {
        const QelTrustAnchor* anchor = FindAnchor(anchors_, rootSerial);
        if (anchor == nullptr)
            return qelErrUnknown;
        return QelCheckCertificateInDatabase(anchor->database.get(), certificateSerial, time, flags);
    }

    QelResult CheckCertificateAndHash(ByteSpan rootSerial, ByteSpan certificateSerial, QelHashAlgorithm hashAlgorithm,
                                      ByteSpan hash, QelVerificationFlags& flags) const noexcept
    {
        const QelTrustAnchor* anchor = FindAnchor(anchors_, rootSerial);
        if (anchor == nullptr)
            return qelErrUnknown;
        return QelCheckCertificateAndHashInDatabase(anchor->database.get(), certificateSerial, hashAlgorithm, hash,
                                                    flags);
    }

private:
    QelVector<QelTrustAnchor> anchors_;
};

class EmptyChecker final : public QelRevocationChecker
{
public:
    EmptyChecker() noexcept : QelRevocationChecker(TableOf<EmptyChecker>()) {}

    QelResult CheckCertificate(ByteSpan, ByteSpan, std::uint64_t, QelVerificationFlags& flags) const noexcept
    {
        flags |= QelVerificationFlag::RevocationCheckSkipped;
        return qelOk;
    }

    QelResult CheckCertificateAndHash(ByteSpan, ByteSpan, QelHashAlgorithm, ByteSpan,
                                      QelVerificationFlags& flags) const noexcept
    {
        flags |= QelVerificationFlag::RevocationCheckSkipped;
        return qelOk;
    }
};

QelResult BuildAnchors(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                       bool requireCrlRootDatabases, QelResultHandler& handler, QelVector<QelTrustAnchor>& anchors)
{
    const auto isMissing = [](ByteSpan root) { return root.empty() || !HaveData(root); };
    if (std::any_of(roots.begin(), roots.end(), isMissing) || std::any_of(crlRoots.begin(), crlRoots.end(), isMissing))
        return qelErrInvalidArgument;

    QelVector<QelCertificateRecord> records;
    QEL_TRY(QelAddTrustedRoots(roots, 0, handler, records));
    const std::size_t requiredCount = records.size();
    QEL_TRY(QelAddTrustedRoots(crlRoots, roots.size(), handler, records));

    for (QelCertificateRecord& record : records)
        anchors.push_back({std::move(record), nullptr, anchors.size() >= requiredCount && !requireCrlRootDatabases});
    return qelOk;
}

QelResult AttachDatabase(ByteSpan blob, std::int32_t index, QelResultHandler& handler,
                         QelVector<QelTrustAnchor>& anchors)
{
    ByteSpan hierarchy;
    const auto report = [&](QelResult result, const char* message) {
        if (result < 0)
            handler.OnRdbLoadFailed(message, hierarchy, index, result);
        return result;
    };

    QEL_TRY(report(QelRevocationGetHierarchyId(blob, hierarchy), "Failed to get revocation databases identifier."));
    QelTrustAnchor* anchor = FindAnchor(anchors, hierarchy);
    if (anchor == nullptr)
        return qelOk;
    if (anchor->database)
        return report(qelErrRdbAlreadyExists, "Duplicate revocation database.");

    handler.Reset();
    QEL_TRY(report(QelValidateRevocationDatabase(blob, anchor->root.der, handler),
                   "Failed to verify signature of revocation database."));
    QelHandle<QelRevocationDb> database;
    QEL_TRY(report(QelRevocationLoadDb(blob, database), "Failed to load revocation database."));
    if (handler.OnRevocationDbLoad(*database) >= 0)
        anchor->database = std::move(database);
    return qelOk;
}

QelResult AttachDatabases(ByteSpan data, QelResultHandler& handler, QelVector<QelTrustAnchor>& anchors)
{
    QelHandle<QelRevocationDbContainer> container;
    if (const QelResult result = QelRevocationLoadContainer(data, container); result < 0)
    {
        handler.OnRdbLoadFailed("Failed to load revocation databases container.", {}, kQelContainerIndex, result);
        return result;
    }

    std::uint32_t count = 0;
    QEL_TRY(QelRevocationGetDatabaseCount(container.get(), count));
    for (std::uint32_t index = 0; index < count; ++index)
    {
        ByteSpan blob;
        QEL_TRY(QelRevocationGetDatabase(container.get(), index, blob));
        QEL_TRY(AttachDatabase(blob, static_cast<std::int32_t>(index), handler, anchors));
    }
    return qelOk;
}

QelResult CheckRequiredDatabases(const QelVector<QelTrustAnchor>& anchors, QelResultHandler& handler)
{
    const auto absent = std::find_if(anchors.begin(), anchors.end(), [](const QelTrustAnchor& anchor) {
        return !anchor.database && !anchor.databaseOptional;
    });
    if (absent == anchors.end())
        return qelOk;
    handler.OnRdbLoadFailed("Required revocation database is absent.", absent->root.certificate.serialNumber,
                            static_cast<std::int32_t>(absent - anchors.begin()), qelErrRdbAbsent);
    return qelErrRdbAbsent;
}

/// Not being listed is no failure.
QelResult AddVerdict(QelResult lookup, bool inEffect, QelVerificationFlags& flags)
{
    if (lookup == qelOk && inEffect)
        flags |= QelVerificationFlag::Revoked;
    return lookup == qelErrNotFound ? qelOk : lookup;
}

} // namespace

QelResult QelCheckCertificateInDatabase(const QelRevocationDb* database, ByteSpan certificateSerial, std::uint64_t time,
                                        QelVerificationFlags& flags) noexcept
{
    if (database == nullptr)
    {
        flags |= QelVerificationFlag::RevocationCheckSkipped;
        return qelOk;
    }
    std::uint64_t revokedSince = 0;
    const QelResult lookup = QelRevocationFindKey(database, certificateSerial, revokedSince);
    return AddVerdict(lookup, revokedSince <= time, flags);
}

QelResult QelCheckCertificateAndHashInDatabase(const QelRevocationDb* database, ByteSpan certificateSerial,
                                               QelHashAlgorithm hashAlgorithm, ByteSpan hash,
                                               QelVerificationFlags& flags) noexcept
{
    if (database == nullptr)
    {
        flags |= QelVerificationFlag::RevocationCheckSkipped;
        return qelOk;
    }
    return AddVerdict(QelRevocationFindKeyPair(database, {hashAlgorithm, hash, certificateSerial}), true, flags);
}

QelResult QelCreateRevocationChecker(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                     bool requireCrlRootDatabases, ByteSpan container, QelResultHandler& handler,
                                     QelRevocationCheckerPtr& checker) noexcept
{
    return Enter(HaveData(roots, crlRoots, container) && !(roots.empty() && crlRoots.empty()), [&] {
        QelVector<QelTrustAnchor> anchors;
        QEL_TRY(BuildAnchors(roots, crlRoots, requireCrlRootDatabases, handler, anchors));
        if (!container.empty())
        {
            QEL_TRY(AttachDatabases(container, handler, anchors));
            QEL_TRY(CheckRequiredDatabases(anchors, handler));
        }

        const auto created = vyr::intrusive_ptr<AnchoredChecker>::attach(new AnchoredChecker(std::move(anchors)));
        QEL_TRY(handler.OnRevocationCheckerCreated(created->Anchors()));
        checker = created;
        return qelOk;
    });
}

QelResult QelCreateEmptyRevocationChecker(QelRevocationCheckerPtr& checker) noexcept
{
    return CatchBadAlloc([&] {
        checker = QelRevocationCheckerPtr::attach(new EmptyChecker);
        return qelOk;
    });
}

QelResult QelValidateRevocationDatabase(ByteSpan database, ByteSpan root, QelResultHandler& handler) noexcept
{
    if (database.empty() || root.empty() || !HaveData(database, root))
        return qelErrInvalidArgument;

    return CatchBadAlloc([&] {
        QelRevocationCheckerPtr checker;
        QelHandle<QelVerifier> verifier;
        QEL_TRY(QelCreateEmptyRevocationChecker(checker));
        QEL_TRY(QelCreateVerifier_Ex({&root, 1}, checker.get(), handler, verifier));
        const QelVerificationContext context{*verifier, {}, QelChainKind::RevocationDatabase, handler};
        return QelVerifyObject(context, {QelReadMemory, &database}, std::nullopt);
    });
}

} // namespace crypto::qel
