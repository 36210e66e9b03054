/*
 * Loads signed lists of hashes and looks up digests in them. QelLoadCatalogue verifies the signers
 * through a QelCatalogueSink, reads the hash groups and appends both to the verifier. The purpose
 * and the revocation of a given object are left to QelLookupCatalogues, which judges the stored
 * signers against the digest without repeating the signature work. The handler is told of the
 * verdict and groups on loading, and of each signer tried on lookup.
 */
#include "catalogue.h"

#include <crypto/asn1/der/asnd/signatures_catalog.h>
#include <crypto/asn1/der/oids.h>

#include "algorithms.h"
#include "entry.h"
#include "signed_data_parser.h"
#include "signed_data_verifier.h"

#include <algorithm>
#include <utility>

namespace crypto::qel {
namespace {

using namespace asn1::der;
using enum QelVerificationFlag;

/// Verifies every signer. The purpose and the object are not known yet, so it records what a lookup needs for them.
class QelCatalogueSink final : public QelVerificationSink
{
public:
    QelCatalogueSink(const QelVerifier& verifier, QelResultHandler& handler)
        : QelVerificationSink(verifier, QelChainKind::Object, handler)
    {}

    QelVector<QelCatalogueSigner> TakeAcceptedSigners() { return std::move(signers_); }

    // Every signer is wanted, since a later lookup may need a purpose that the first trusted one
    // lacks.
    bool AskNextSignerInfo() override { return true; }

    QelResult CheckSigner(const AsndCertificate& leaf, const AsndCertificate& root, QelVerificationFlags&) override
    {
        // These are copies because the catalogue stays in the verifier after loading. JudgeSigner
        // uses the serial numbers for revocation and the purposes for the purpose check. No flag
        // is set, as neither question can be answered yet.
        current_ = {CopyBytes(leaf.serialNumber), CopyBytes(root.serialNumber)};
        for (const ByteSpan purpose : leaf.customPurposes.purposes)
            current_.purposes.push_back(CopyBytes(purpose));
        return qelOk;
    }

private:
    void FinishSigner(QelSignerFlags& flags) override
    {
        // A signer without a trusted signer info is not recorded, and its content and timestamp
        // lose Trusted too, so that no part of it is reported as good.
        if (!flags.signerInfo.Has(Trusted))
        {
            flags.content.Clear(Trusted);
            flags.timestamp.Clear(Trusted);
            return;
        }
        current_.contentFlags = flags.content;
        current_.timestampFlags = flags.timestamp;
        // Moves the record out and leaves an empty one for the next signer.
        signers_.push_back(std::exchange(current_, {}));
    }

    void FinishSignedData(QelVerificationFlags flags) override
    {
        // A signed data that is not trusted as a whole takes its accepted signers with it.
        if (!flags.Has(Trusted))
            signers_.clear();
    }

    QelCatalogueSigner current_;
    QelVector<QelCatalogueSigner> signers_;
};

/// The handler hears both reports, whatever it answers to the first.
QelResult ReportVerdict(QelResultHandler& handler, QelVerificationFlags flags)
{
    const QelResult checked = handler.OnEmbeddedSignatureChecked(flags);
    const QelResult finished = handler.OnFinalResult(flags.Has(Trusted));
    return checked < 0 ? checked : finished;
}

QelResult VerifySigners(const QelVerifier& verifier, const QelSignedData& signedData, QelResultHandler& handler,
                        QelVector<QelCatalogueSigner>& signers)
{
    QelCatalogueSink sink(verifier, handler);
    QEL_TRY(sink.BeginSignedData(signedData));
    QEL_TRY(QelVerifySignedData(sink, signedData));
    QEL_TRY(sink.EndSignedData(signedData, {}));
    // Taken after the signed data has ended, because FinishSignedData may still empty the list.
    signers = sink.TakeAcceptedSigners();
    const QelResult reported = ReportVerdict(handler, signers.empty() ? QelVerificationFlags() : Trusted);
    // With no accepted signer the result is qelErrUntrusted, whatever the handler answered.
    return signers.empty() ? qelErrUntrusted : reported;
}

QelResult ReadHashGroups(const QelSignedData& signedData, QelVector<QelHashGroup>& groups)
{
    ByteSpan type;
    ByteSpan content;
    AsndSignaturesCatalog parsed;
    // The signed content must be of the external-signature type and parse as a catalogue; a valid
    // signature over something else is refused.
    if (!ParseEncapsulatedContentInfo(signedData.encapContentInfo, type, content) ||
        type != QelEncapsulatedContentTypeExternalSignature() ||
        AsndParseSignaturesCatalog(content, parsed) != AsndResult::Ok)
        return qelErrInvalidFormat;

    for (const AsndSignaturesCatalog::Group& source : parsed.groups)
    {
        QelHashGroup& group = groups.emplace_back();
        group.hashAlgorithm = QelDigestAlgorithmFromOid(source.hashAlgorithm.algorithm);
        group.hashes.reserve(source.entries.size());
        for (const AsndSignaturesCatalog::Entry& entry : source.entries)
            group.hashes.push_back(CopyBytes(entry.hash));
    }
    return qelOk;
}

// The algorithm has to match as well as the bytes, since a catalogue may hold groups for several
// algorithms.
bool Lists(const QelHashGroup& group, QelHashAlgorithm algorithm, ByteSpan digest)
{
    return group.hashAlgorithm == algorithm &&
           std::any_of(group.hashes.begin(), group.hashes.end(), [&](ByteSpan hash) { return hash == digest; });
}

QelVerificationFlags JudgeSigner(const QelVerificationContext& context, const QelCatalogueSigner& signer,
                                 ByteSpan digest)
{
    if (!QelCheckRequiredPurpose(context.purpose, signer.purposes))
        return InvalidPurpose;

    // What cannot be checked counts as revoked.
    const QelVerifier& verifier = context.verifier;
    QelVerificationFlags flags;
    if (verifier.revocationChecker->CheckCertificateAndHash(signer.rootSerial, signer.leafSerial,
                                                            verifier.hashAlgorithm, digest, flags) < 0)
        flags |= Revoked;
    // Revocation denies trust whether the checker reported it or failed to answer. Other flags it
    // set are kept.
    return flags.Set(Trusted, !flags.Has(Revoked));
}

// Stops at the first trusted signer. Those that fail before it are reported to the handler too,
// with the reason in their flags, and an error from the handler ends the lookup.
QelResult TrySigners(const QelVerificationContext& context, const QelSignaturesCatalogue& catalogue, ByteSpan digest,
                     bool& trusted)
{
    for (auto signer = catalogue.signers.begin(); !trusted && signer != catalogue.signers.end(); ++signer)
    {
        const QelVerificationFlags flags = JudgeSigner(context, *signer, digest);
        QEL_TRY(context.handler.OnHashFound(*signer, flags));
        trusted = flags.Has(Trusted);
    }
    return qelOk;
}

} // namespace

QelResult QelLoadCatalogue(QelVerifier& verifier, ByteSpan der, QelResultHandler& handler)
{
    ByteSpan type;
    ByteSpan content;
    if (!ParseContentInfo(der, type, content) || type != content_types::SignedData())
        return qelErrInvalidFormat;
    QelSignedData signedData;
    // A signed data that cannot be parsed is reported to the handler as a verdict, whereas a wrong
    // outer type above is a plain format error without a report.
    if (!QelParseSignedData(content, signedData))
    {
        QEL_TRY(ReportVerdict(handler, MalformedContent));
        return qelErrUntrusted;
    }

    QelSignaturesCatalogue catalogue;
    // The signers come first, so the list of hashes is not parsed until someone trusted has signed
    // it.
    QEL_TRY(VerifySigners(verifier, signedData, handler, catalogue.signers));
    QEL_TRY(ReadHashGroups(signedData, catalogue.hashGroups));
    for (const QelHashGroup& group : catalogue.hashGroups)
        QEL_TRY(handler.OnHashContainer(group));
    // Appended last, so a failure above, or a handler that refuses a group, leaves the verifier's
    // catalogues as they were.
    verifier.signaturesCatalogs.push_back(std::move(catalogue));
    return qelOk;
}

// The digest must have been made with the verifier's hash algorithm. A digest that is not listed
// gives qelOk with `trusted` false, so callers have to look at both. If one catalogue's signers
// all fail, the search goes on with the next.
QelResult QelLookupCatalogues(const QelVerificationContext& context, ByteSpan digest, bool& trusted)
{
    trusted = false;
    for (const QelSignaturesCatalogue& catalogue : context.verifier.signaturesCatalogs)
    {
        for (const QelHashGroup& group : catalogue.hashGroups)
        {
            if (!trusted && Lists(group, context.verifier.hashAlgorithm, digest))
                QEL_TRY(TrySigners(context, catalogue, digest, trusted));
        }
    }
    return qelOk;
}

} // namespace crypto::qel
