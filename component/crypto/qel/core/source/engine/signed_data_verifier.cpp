/*
 * Verifies the signers of a SignedData and the timestamp that each of them must carry.
 * QelVerifySignedData hashes the content once and passes each signer with a matching digest
 * algorithm to QelVerifySignerInfo. That reads the time, builds the signer's chain at that time,
 * checks the signature and at last verifies the timestamp through VerifyTimestamp. The steps share
 * their state through the sink: each adds its flags, and the next runs only while
 * IsChainStateValid holds. Findings travel as flags, while an error result ends the whole
 * verification.
 */
#include "signed_data_verifier.h"

#include <crypto/asn1/der/asnd/signed_data.h>
#include <crypto/asn1/der/oids.h>

#include "algorithms.h"
#include "chain_builder.h"
#include "entry.h"
#include "gost_hasher.h"
#include "signed_attributes.h"
#include "signed_data_parser.h"

#include <algorithm>

namespace crypto::qel {
namespace {

using namespace asn1::der;
using enum QelVerificationFlag;

/// What the signers of a SignedData vouch for.
struct SignedContent
{
    ByteSpan type;
    // Computed with the verifier's algorithm, so it serves only signers that use the same one.
    QelBytes digest;
};

struct Timestamp
{
    QelSignedData token;
    // Stays 0 if the signer has no usable timestamp attribute.
    std::uint64_t time = 0;
};

QelHashAlgorithm DigestAlgorithmOf(const QelSignerInfo& signerInfo)
{
    return QelDigestAlgorithmFromOid(signerInfo.digestAlgorithm.algorithm);
}

// The algorithm of a signer has to appear in the list at the head of the SignedData as well.
// Algorithms are compared after mapping from their identifiers, without their parameters.
bool ListsDigestAlgorithm(const QelSignedData& signedData, QelHashAlgorithm algorithm)
{
    return std::any_of(signedData.digestAlgorithms.begin(), signedData.digestAlgorithms.end(),
                       [&](const AsndAlgorithmIdentifier& listed) {
                           return QelDigestAlgorithmFromOid(listed.algorithm) == algorithm;
                       });
}

// The signature covers the attributes here, not the content. The content is tied in only through
// the message digest attribute, so QelCheckSignedAttributes has to pass too.
bool SignsItsAttributes(const QelSignerInfo& signerInfo, const AsndCertificate& signer)
{
    const QelBytes digest = QelHashSignedAttributes(DigestAlgorithmOf(signerInfo), signerInfo.signedAttributes);
    return QelVerifySignature(signerInfo, digest, signer) == qelOk;
}

/// Whether the token is about `signature`, with algorithms that can be checked. `tstInfo` receives its content.
QelVerificationFlags CheckTimestampToken(const QelSignedData& token, ByteSpan signature, ByteSpan& tstInfo)
{
    ByteSpan type;
    AsndTstInfo info;
    if (!ParseEncapsulatedContentInfo(token.encapContentInfo, type, tstInfo) ||
        type != content_types::TimestampTokenInfo() || AsndParseTstInfo(tstInfo, info) != AsndResult::Ok)
        return MalformedContent;

    // The token chooses this algorithm itself, so it may differ from the verifier's as long as it
    // is a known one.
    const QelHashAlgorithm imprintAlgorithm = QelDigestAlgorithmFromOid(info.hashAlgorithm.algorithm);
    if (imprintAlgorithm == qelHashAlgorithmInvalid)
        return MalformedContent;
    // The imprint covers the signature value of the signer, not the content. A token taken from
    // another signature therefore does not match.
    if (info.hashedMessage != QelHashBytes(imprintAlgorithm, {signature}))
        return SignatureValueNotMatched;

    // The parser accepts only tokens with exactly one signer, so front() exists.
    const QelSignerInfo& authority = token.signerInfos.front();
    if (!QelCheckAlgorithmPair(authority.digestAlgorithm, authority.signatureAlgorithm) ||
        !ListsDigestAlgorithm(token, DigestAlgorithmOf(authority)))
        return MalformedContent;
    return {};
}

QelVerificationFlags CheckTimestampSignature(const Timestamp& timestamp, ByteSpan tstInfo,
                                             const AsndCertificate& signer)
{
    const QelSignerInfo& authority = timestamp.token.signerInfos.front();
    if (!SignsItsAttributes(authority, signer))
        return SignatureValueNotMatched;
    // Passing the time makes the signing time attribute mandatory and unique, and ties the time
    // used for both chains to bytes that the authority has signed.
    return QelCheckSignedAttributes(authority.signedAttributeList, content_types::TimestampTokenInfo(),
                                    QelHashBytes(DigestAlgorithmOf(authority), {tstInfo}), timestamp.time);
}

QelResult VerifyTimestamp(QelVerificationSink& sink, const Timestamp& timestamp, ByteSpan signature)
{
    const QelSignedData& token = timestamp.token;
    ByteSpan tstInfo;
    QelCertificateChain chain;

    // Starts the timestamp's own chain state; the IsChainStateValid calls below are about the
    // token.
    sink.BeginTimestampChain();
    // The cheap checks of the token come before its chain is built. They also fill tstInfo, which
    // the signature check needs.
    sink.AddFlags(CheckTimestampToken(token, signature, tstInfo));
    if (sink.IsChainStateValid())
        QEL_TRY(
            QelBuildCertificateChain(sink, timestamp.time, token.certificates, token.signerInfos.front().sid, chain));
    // The chain runs from the leaf up, so front() is the authority's certificate. It may be read
    // only because the state is still valid after the chain was built.
    if (sink.IsChainStateValid())
        sink.AddFlags(CheckTimestampSignature(timestamp, tstInfo, *chain.front()));
    // Reached after a finding too, so the timestamp chain is closed in that case as well. Trusted
    // is added only if no step spoiled the state.
    sink.EndTimestampChain(sink.IsChainStateValid() ? Trusted : QelVerificationFlags());
    return qelOk;
}

QelVerificationFlags ReadTimestamp(const QelSignerInfo& signerInfo, Timestamp& timestamp)
{
    const ByteSpan value =
        QelFindSingleAttribute(signerInfo.unsignedAttributeList, pkcs9_attributes::MicrosoftRfc3161CounterSignature());
    // A signer without a timestamp is refused. CounterSignatureUsed below tells a timestamp that
    // is present but unreadable from one that is absent.
    if (value.empty())
        return MalformedContent;
    if (!QelParseTimestampToken(value, timestamp.token, timestamp.time))
        return MalformedContent | CounterSignatureUsed;
    return {};
}

QelVerificationFlags CheckContentSignature(const QelSignerInfo& signerInfo, const SignedContent& content,
                                           const AsndCertificate& signer)
{
    // Without signed attributes the signature is made over the content digest directly. With them
    // it covers the attributes, and the digest is compared through one of them.
    if (signerInfo.signedAttributes.empty())
        return QelVerifySignature(signerInfo, content.digest, signer) == qelOk ? QelVerificationFlags()
                                                                               : SignatureValueNotMatched;

    // No time is passed, so a signing time that the signer claims for itself is ignored; the
    // timestamp supplies it instead.
    if (const QelVerificationFlags flags =
            QelCheckSignedAttributes(signerInfo.signedAttributeList, content.type, content.digest, std::nullopt))
        return flags;
    return SignsItsAttributes(signerInfo, signer) ? QelVerificationFlags() : SignatureValueNotMatched;
}

/// The time is taken from the timestamp first and is vouched for last, since the timestamp signs the signature.
QelResult QelVerifySignerInfo(QelVerificationSink& sink, const QelVector<AsndCertificate>& certificates,
                              const QelSignerInfo& signerInfo, const SignedContent& content)
{
    Timestamp timestamp;
    QelCertificateChain chain;

    QEL_TRY(sink.BeginSignerInfo(signerInfo));
    const bool supported = QelCheckAlgorithmPair(signerInfo.digestAlgorithm, signerInfo.signatureAlgorithm);
    // With an unsupported pair of algorithms the timestamp is not read at all, and the steps below
    // are skipped.
    sink.AddFlags(supported ? ReadTimestamp(signerInfo, timestamp) : MalformedContent);
    // The chain is judged at the time of the timestamp, so a certificate that expired after
    // signing can still pass.
    if (sink.IsChainStateValid())
        QEL_TRY(QelBuildContentChain(sink, timestamp.time, certificates, signerInfo.sid, chain));
    if (sink.IsChainStateValid())
        sink.AddFlags(CheckContentSignature(signerInfo, content, *chain.front()));
    // The timestamp is verified over the signature value, which has been checked by now.
    if (sink.IsChainStateValid())
        QEL_TRY(VerifyTimestamp(sink, timestamp, signerInfo.signature));
    // Runs after findings as well, so the sink can close the signer. The sink's state is read
    // again because VerifyTimestamp may have changed it.
    return sink.EndSignerInfo(signerInfo, timestamp.time, sink.IsChainStateValid() ? Trusted : QelVerificationFlags());
}

} // namespace

QelResult QelVerifySignedData(QelVerificationSink& sink, const QelSignedData& signedData)
{
    const QelHashAlgorithm algorithm = sink.GetVerifier().hashAlgorithm;
    SignedContent content;
    ByteSpan bytes;
    if (!ListsDigestAlgorithm(signedData, algorithm) ||
        !ParseEncapsulatedContentInfo(signedData.encapContentInfo, content.type, bytes))
    {
        sink.AddFlags(MalformedContent);
        return qelOk;
    }
    // One hash serves all signers, since those with another algorithm are skipped below.
    content.digest = QelHashBytes(algorithm, {bytes});

    bool signerSeen = false;
    for (const QelSignerInfo& signerInfo : signedData.signerInfos)
    {
        if (!sink.AskNextSignerInfo())
            break;
        // Not an error: the SignedData may carry further signers for other algorithms. This one is
        // passed over without a begin or an end in the sink.
        if (DigestAlgorithmOf(signerInfo) != algorithm)
            continue;
        signerSeen = true;
        QEL_TRY(QelVerifySignerInfo(sink, signedData.certificates, signerInfo, content));
    }
    // If no signer was checked, nobody vouches for the content, and that must not look like a
    // result without findings.
    if (!signerSeen)
        sink.AddFlags(MalformedContent);
    return qelOk;
}

} // namespace crypto::qel
