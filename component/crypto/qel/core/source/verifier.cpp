/*
 * Creates, copies and destroys verifiers, and replaces their extra certificates. The creating
 * functions form a chain: the container form passes no CRL roots to the revocation form, which
 * adds a default result handler, and that one's _Ex form makes a revocation checker and hands both
 * root lists to QelCreateVerifier_Ex. An output is written only after the steps that can fail, so
 * an error leaves the caller's object as it was.
 */
#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/verifier.h>

#include "entry.h"
#include "verifier_state.h"

namespace crypto::qel {

// Needs the complete type from verifier_state.h, since deleting an incomplete one would not run
// the members' destructors.
void QelDeleter::operator()(QelVerifier* verifier) const noexcept
{
    delete verifier;
}

QelResult QelCreateVerifier_Ex(vyr::range_t<const ByteSpan> roots, QelRevocationChecker* checker,
                               QelResultHandler& handler, QelHandle<QelVerifier>& verifier) noexcept
{
    return Enter(!roots.empty() && HaveData(roots) && checker != nullptr, [&] {
        QelVector<QelCertificateRecord> records;
        QEL_TRY(QelAddTrustedRoots(roots, 0, handler, records));

        QelHandle<QelVerifier> created(new QelVerifier);
        created->revocationChecker = checker;
        QEL_TRY(QelCreateCertificateStore(std::move(records), created->trustedRoots));
        // The records are read back from the store because `records` was moved into it. A failure
        // reported by the handler drops `created` and ends the creation.
        QEL_TRY(handler.OnVerifierCreated(created->trustedRoots->Records(), checker));
        verifier = std::move(created);
        return qelOk;
    });
}

QelResult QelCreateVerifierWithRevocation_Ex(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                             ByteSpan container, QelResultHandler& handler,
                                             QelHandle<QelVerifier>& verifier) noexcept
{
    if (!HaveData(roots, crlRoots) || (roots.empty() && crlRoots.empty()))
        return qelErrInvalidArgument;

    return CatchBadAlloc([&] {
        QelRevocationCheckerPtr checker;
        QEL_TRY(QelCreateRevocationChecker(roots, crlRoots, false, container, handler, checker));
        // Copies the spans, not the bytes, with the CRL roots last: 2 roots and 1 CRL root give 3
        // entries.
        QelVector<ByteSpan> allRoots(roots.begin(), roots.end());
        allRoots.insert(allRoots.end(), crlRoots.begin(), crlRoots.end());
        return QelCreateVerifier_Ex(allRoots, checker.get(), handler, verifier);
    });
}

QelResult QelCreateVerifierWithRevocation(vyr::range_t<const ByteSpan> roots, vyr::range_t<const ByteSpan> crlRoots,
                                          ByteSpan container, QelHandle<QelVerifier>& verifier) noexcept
{
    QelDefaultResultHandler handler;
    return Enter(true,
                 [&] { return QelCreateVerifierWithRevocation_Ex(roots, crlRoots, container, handler, verifier); });
}

QelResult QelCreateVerifierWithContainer(vyr::range_t<const ByteSpan> roots, ByteSpan container,
                                         QelHandle<QelVerifier>& verifier) noexcept
{
    return QelCreateVerifierWithRevocation(roots, {}, container, verifier);
}

QelResult QelCloneVerifier(const QelVerifier* verifier, QelHandle<QelVerifier>& clone) noexcept
{
    return Enter(verifier != nullptr, [&] {
        // The two verifiers share the certificate stores and the checker, but each has its own
        // list of catalogues.
        clone.reset(new QelVerifier(*verifier));
        return qelOk;
    });
}

QelResult QelDestroyVerifier(QelHandle<QelVerifier>& verifier) noexcept
{
    return Enter(verifier != nullptr, [&] {
        verifier.reset();
        return qelOk;
    });
}

QelResult QelSetExtraCertificates(QelVerifier* verifier, vyr::range_t<const ByteSpan> certificates) noexcept
{
    return Enter(verifier != nullptr && HaveData(certificates), [&] {
        QelVector<QelCertificateRecord> records;
        for (const ByteSpan der : certificates)
            QEL_TRY(HaveData(der) ? QelCertificateRecordParse(der, records.emplace_back()) : qelErrInvalidArgument);

        QelCertificateStorePtr store;
        if (!records.empty())
            QEL_TRY(QelCreateCertificateStore(std::move(records), store));
        // An empty list leaves `store` null and so removes the earlier certificates; a certificate
        // that fails to parse has returned before this and keeps them.
        verifier->extraCertificates = store;
        return qelOk;
    });
}

} // namespace crypto::qel
