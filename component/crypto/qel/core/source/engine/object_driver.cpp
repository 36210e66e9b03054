/*
 * Takes an object from its reader to a final answer and reports each stage to the handler.
 * QelProcessContent does the reading and leaves the format, the digests and the block in one
 * record; QelVerifyContent works from that record alone, so the two can also be called apart, in
 * that order. The embedded signature is tried first, and the catalogues are asked only if it did
 * not give trust. An error from a handler call ends the verification at that point.
 */
#include "object_driver.h"

#include <crypto/qel/core/signature_block.h>

#include "catalogue.h"
#include "embedded_signature.h"
#include "entry.h"
#include "verifier_state.h"

namespace crypto::qel {
namespace {

using enum QelVerificationFlag;

QelDigests DigestsOf(const QelScannedContent& content, QelHashAlgorithm algorithm)
{
    return {algorithm, content.checkedDigest, content.entireDigest};
}

// Without a block the whole object is content. An object of 1000 bytes with a block of 80 at
// offset 900 gives 900, 80 and 1000; without a block it gives 1000, 0 and 1000.
QelContentSizes SizesOf(const QelScannedContent& content)
{
    return {content.block.empty() ? content.entireSize : content.blockOffset, content.block.size(), content.entireSize};
}

// Hashes the finished digest together with the additional bytes, so the result differs from a hash
// of the content with those bytes appended. Without a block the checked digest stays as it was, as
// no embedded signature will be compared with it.
void ExtendDigests(QelScannedContent& content, QelHashAlgorithm algorithm, ByteSpan additionalContent)
{
    if (!content.block.empty())
        content.checkedDigest = QelHashBytes(algorithm, {content.checkedDigest, additionalContent});
    content.entireDigest = QelHashBytes(algorithm, {content.entireDigest, additionalContent});
}

QelResult VerifyBlock(const QelVerificationContext& context, const QelScannedContent& content, bool& trusted)
{
    // Stays in force if the block cannot be decoded. The handler then hears of malformed content
    // without the Signed and Embedded flags.
    QelVerificationFlags flags = MalformedContent;
    QelBytes signature;
    // Only qelErrInvalidFormat is a statement about the block and becomes a flag. Other failures
    // are passed on by QEL_TRY.
    if (const QelResult decoded = QelDecodeSignatureBlock(content.block, signature); decoded != qelErrInvalidFormat)
    {
        QEL_TRY(decoded);
        QEL_TRY(QelVerifyEmbeddedSignature(context, signature, content.checkedDigest, flags));
        flags |= Signed | Embedded;
    }
    trusted = flags.Has(Trusted);
    return context.handler.OnEmbeddedSignatureChecked(flags);
}

} // namespace

QelResult QelProcessContent(QelContentReader reader, QelHashAlgorithm algorithm, QelContentDigests& content)
{
    // The format is only recorded here; it does not change how the content is scanned.
    QEL_TRY(reader.DetectPortableExecutable(content.fileFormat));
    return QelScanForSignatureBlock(reader, kQelScanWindow, algorithm, content.scanned);
}

QelResult QelVerifyContent(const QelVerificationContext& context, QelContentDigests content,
                           std::optional<ByteSpan> additionalContent)
{
    QelResultHandler& handler = context.handler;
    QelScannedContent& scanned = content.scanned;
    const QelHashAlgorithm algorithm = context.verifier.hashAlgorithm;

    QEL_TRY(handler.OnFileFormat(content.fileFormat));
    if (additionalContent)
    {
        // The handler gets the digests from before the extension here and the extended ones in
        // OnContentProcessed, so the call must precede ExtendDigests.
        QEL_TRY(handler.OnAdditionalContent(*additionalContent, DigestsOf(scanned, algorithm)));
        ExtendDigests(scanned, algorithm, *additionalContent);
    }
    QEL_TRY(handler.OnContentProcessed(SizesOf(scanned), DigestsOf(scanned, algorithm), context.purpose));

    bool trusted = false;
    if (!scanned.block.empty())
        QEL_TRY(VerifyBlock(context, scanned, trusted));
    // Catalogues are searched by the digest of the entire object, block included. An object whose
    // embedded signature failed can still be found there.
    if (!trusted)
        QEL_TRY(QelLookupCatalogues(context, scanned.entireDigest, trusted));
    QEL_TRY(handler.OnFinalResult(trusted));
    return trusted ? qelOk : qelErrUntrusted;
}

QelResult QelVerifyObject(const QelVerificationContext& context, const QelContentReader& reader,
                          std::optional<ByteSpan> additionalContent)
{
    QelContentDigests content;
    QEL_TRY(QelProcessContent(reader, context.verifier.hashAlgorithm, content));
    return QelVerifyContent(context, std::move(content), additionalContent);
}

} // namespace crypto::qel
