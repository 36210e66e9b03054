/*
 * Builds the certificate chain of a signer from the leaf upwards and has it validated.
 * QelBuildCertificateChain follows key identifiers through the message's certificates and the
 * verifier's extra ones, checking each signature on the way, and CloseWithRoot ends the chain with
 * a trusted root. Outcomes go to the sink, whose state tells whether the chain is good, as a
 * result of qelOk alone does not. QelBuildContentChain adds the check of the signer for content.
 */
#include "chain_builder.h"

#include "entry.h"

#include <algorithm>

namespace crypto::qel {
namespace {

using enum QelVerificationFlag;

/// Without the root. It also ends the search when certificates issue each other in a circle.
constexpr std::size_t kMaxChainLength = 10;

// Certificates of the message come before the extra ones, which are optional. The pointer refers
// into the container searched, so that must outlive the chain.
const AsndCertificate* FindCertificate(const QelVector<AsndCertificate>& certificates, const QelVerifier& verifier,
                                       ByteSpan keyIdentifier)
{
    const auto found = std::find_if(certificates.begin(), certificates.end(), [&](const AsndCertificate& certificate) {
        return QelHasKeyIdentifier(certificate, keyIdentifier);
    });
    if (found != certificates.end())
        return &*found;
    return verifier.extraCertificates ? verifier.extraCertificates->Find(keyIdentifier) : nullptr;
}

// Needs a chain that is not empty. The candidate is named to the sink but not added to the chain.
QelResult ReportBadIssuer(QelVerificationSink& sink, const QelCertificateChain& chain, const AsndCertificate& candidate)
{
    QEL_TRY(sink.OnSignCheckFailure(*chain.back(), candidate));
    return sink.OnIncompleteChain(IncompleteChain | InvalidCertificateSign, chain);
}

QelResult CloseWithRoot(QelVerificationSink& sink, std::uint64_t signingTime, ByteSpan keyIdentifier,
                        QelCertificateChain& chain)
{
    const QelVerifier& verifier = sink.GetVerifier();
    // An empty chain means that the signer's own certificate was not found. No root is looked up
    // then, so a trusted root cannot stand in for the signer.
    const AsndCertificate* root = chain.empty() ? nullptr : verifier.trustedRoots->Find(keyIdentifier);
    if (root == nullptr)
        return sink.OnIncompleteChain(IncompleteChain, chain);
    if (sink.VerifyCertificateSignature(*root, *chain.back()) != qelOk)
        return ReportBadIssuer(sink, chain, *root);

    // The root is added after its signature over the last certificate holds, and validation sees
    // the chain with it, from leaf to root.
    chain.push_back(root);
    QEL_TRY(sink.OnCompleteChain(chain));
    QelVerificationFlags flags;
    QEL_TRY(QelValidateCertificateChain(*verifier.revocationChecker, sink.GetChainKind(), signingTime, chain, flags));
    return sink.OnValidatedChain(chain, flags);
}

} // namespace

QelResult QelBuildCertificateChain(QelVerificationSink& sink, std::uint64_t signingTime,
                                   const QelVector<AsndCertificate>& certificates, ByteSpan signerIdentifier,
                                   QelCertificateChain& chain)
{
    if (!chain.empty())
        return qelErrInvalidArgument;

    // Names the certificate to find next: first the signer's, then the issuer of the one just
    // added.
    ByteSpan key = signerIdentifier;
    while (const AsndCertificate* candidate = FindCertificate(certificates, sink.GetVerifier(), key))
    {
        key = candidate->authorityKeyIdentifier.keyIdentifier;
        // Without an authority key identifier the issuer cannot be looked up, so the chain ends as
        // incomplete, without this certificate.
        if (key.empty())
            return sink.OnIncompleteChain(IncompleteChain, chain);
        if (!chain.empty())
        {
            if (sink.VerifyCertificateSignature(*candidate, *chain.back()) != qelOk)
                return ReportBadIssuer(sink, chain, *candidate);
            // A certificate that names itself as issuer is found again here and ends the search.
            // So does an eleventh certificate; a chain of ten may still be closed by a root.
            if (candidate == chain.back() || chain.size() == kMaxChainLength)
                return sink.OnIncompleteChain(IncompleteChain, chain);
        }
        chain.push_back(candidate);
    }
    // The issuer is in neither collection, so it must be a trusted root.
    return CloseWithRoot(sink, signingTime, key, chain);
}

QelResult QelBuildContentChain(QelVerificationSink& sink, std::uint64_t signingTime,
                               const QelVector<AsndCertificate>& certificates, ByteSpan signerIdentifier,
                               QelCertificateChain& chain)
{
    sink.BeginContentChain();
    QEL_TRY(QelBuildCertificateChain(sink, signingTime, certificates, signerIdentifier, chain));
    // An incomplete or rejected chain may still have returned qelOk, and its last certificate need
    // not be a root. The signer check is skipped for it.
    if (!sink.IsChainStateValid())
        return qelOk;

    QelVerificationFlags flags;
    QEL_TRY(sink.CheckSigner(*chain.front(), *chain.back(), flags));
    // The signer becomes trusted if its check left no error flag.
    sink.EndContentChain(flags.Set(Trusted, !QelHasErrors(flags)));
    return qelOk;
}

} // namespace crypto::qel
