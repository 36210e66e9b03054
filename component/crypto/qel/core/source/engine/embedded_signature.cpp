/*
 * Verifies each SignedData of an embedded signature against the digest of the object and reports
 * the flags of the best one. QelVerifyEmbeddedSignature splits the set and passes each element to
 * VerifyElement, which compares the signed hash first and then leaves the signers to
 * QelVerifySignedData. One sink serves the whole set: its callbacks keep the best signer of the
 * current SignedData, then the best SignedData so far. Bad input ends up in the flags with qelOk,
 * while an error result means that the verification itself could not go on.
 */
#include "embedded_signature.h"

#include <crypto/asn1/der/asnd/signed_data.h>

#include "algorithms.h"
#include "entry.h"
#include "signed_data_parser.h"
#include "signed_data_verifier.h"

#include <utility>

namespace crypto::qel {
namespace {

using namespace asn1::der;
using enum QelVerificationFlag;

// Works on two levels: FinishSigner offers each signer to bestSigner_, and FinishSignedData moves
// the winner into a candidate for bestSignedData_. The purpose and the digest are held as spans,
// so their bytes must outlive the sink.
class QelEmbeddedSignatureSink final : public QelVerificationSink
{
public:
    QelEmbeddedSignatureSink(const QelVerificationContext& context, ByteSpan objectDigest)
        : QelVerificationSink(context.verifier, context.mode, context.handler), requiredPurpose_(context.purpose),
          objectDigest_(objectDigest)
    {}

    QelVerificationFlags Result() const { return QelCombineSignedDataFlags(bestSignedData_); }

    bool AskNextSignerInfo() override { return Handler().IsNextSignerInfoRequired(); }

    // The flag is added before the base class sees the result, so it is there whether the
    // timestamp held or not.
    void EndTimestampChain(QelVerificationFlags flags) override
    {
        QelVerificationSink::EndTimestampChain(flags | CounterSignatureUsed);
    }

    QelResult CheckSigner(const AsndCertificate& leaf, const AsndCertificate& root,
                          QelVerificationFlags& flags) override
    {
        // A leaf with the wrong purpose is a finding, not a failure, and it spares the revocation
        // lookup.
        if (!QelCheckRequiredPurpose(requiredPurpose_, leaf.customPurposes.purposes))
        {
            flags |= InvalidPurpose;
            return qelOk;
        }
        // The digest of the object goes along with the serial numbers, so that a single object can
        // be rejected even when its signer is not.
        const QelVerifier& verifier = GetVerifier();
        return verifier.revocationChecker->CheckCertificateAndHash(root.serialNumber, leaf.serialNumber,
                                                                   verifier.hashAlgorithm, objectDigest_, flags);
    }

private:
    void FinishSigner(QelSignerFlags& flags) override
    {
        QelKeepBetter(bestSigner_, {flags.content | Signed | Embedded, flags.timestamp, flags.signerInfo});
    }

    void FinishSignedData(QelVerificationFlags flags) override
    {
        // The exchange leaves an empty bestSigner_ behind. Without it, a signer of this SignedData
        // would also count for the next one.
        QelKeepBetter(bestSignedData_, {std::exchange(bestSigner_, {}), flags});
    }

    ByteSpan requiredPurpose_;
    ByteSpan objectDigest_;
    QelSignerFlags bestSigner_;
    QelSignedDataFlags bestSignedData_;
};

// Gives MalformedContent when the content cannot be read as a content hash,
// SignatureValueNotMatched when it is readable but about something else, and no flag when it fits.
QelVerificationFlags CheckContentHash(const QelSignedData& signedData, QelHashAlgorithm algorithm, ByteSpan digest)
{
    ByteSpan type;
    ByteSpan content;
    AsndAlgorithmIdentifier hashAlgorithm;
    ByteSpan hash;
    ByteSpan extra;
    if (!ParseEncapsulatedContentInfo(signedData.encapContentInfo, type, content) ||
        type != QelEncapsulatedContentTypeEmbeddedSignature() ||
        AsndParseContentHash(content, hashAlgorithm, hash, extra) != AsndResult::Ok)
        return MalformedContent;
    // The digest was computed with the verifier's algorithm, so a hash under another algorithm
    // counts as a mismatch and is not computed anew.
    if (QelDigestAlgorithmFromOid(hashAlgorithm.algorithm) != algorithm || hash != digest)
        return SignatureValueNotMatched;
    return {};
}

QelResult VerifyElement(const QelVerificationContext& context, QelVerificationSink& sink, ByteSpan element,
                        ByteSpan checkedDigest)
{
    QelSignedData signedData;
    const bool parsed = QelParseSignedData(element, signedData);
    // Called even when parsing failed, so that the malformed element also gets its begin and end.
    // The record is then still empty, since the parser fills it only on success.
    QEL_TRY(sink.BeginSignedData(signedData));
    if (!parsed)
        return sink.EndSignedData(signedData, MalformedContent);

    const QelVerificationFlags flags = CheckContentHash(signedData, context.verifier.hashAlgorithm, checkedDigest);
    // After a mismatch the signers are checked only if the handler insists. The flags still go to
    // EndSignedData, so good signers do not hide the mismatch.
    if (flags.Empty() || context.handler.IsSignedDataVerificationRequiredForcedly(flags))
        QEL_TRY(QelVerifySignedData(sink, signedData));
    return sink.EndSignedData(signedData, flags);
}

} // namespace

QelResult QelVerifyEmbeddedSignature(const QelVerificationContext& context, ByteSpan signature, ByteSpan checkedDigest,
                                     QelVerificationFlags& flags)
{
    ByteSpan type;
    ByteSpan content;
    QelVector<ByteSpan> elements;
    // The order counts: type and content are filled by the first call and used by the next two.
    if (!ParseContentInfo(signature, type, content) || type != QelContentTypeEmbeddedSignature() ||
        !QelParseSetElements(content, elements))
    {
        flags = MalformedContent;
        return qelOk;
    }

    QelEmbeddedSignatureSink sink(context, checkedDigest);
    for (const ByteSpan element : elements)
    {
        // Asked before each element. A refusal ends the loop, and the verdict rests on the
        // elements seen so far.
        if (!context.handler.IsNextSignedDataRequired())
            break;
        QEL_TRY(VerifyElement(context, sink, element, checkedDigest));
    }
    flags = sink.Result();
    return qelOk;
}

} // namespace crypto::qel
