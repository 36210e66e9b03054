// The road of every verification: read and hash once, try the embedded signature, then the catalogues.
#pragma once

#include "content/block_scanner.h"
#include "verification_context.h"

namespace crypto::qel {

struct QelContentDigests
{
    QelFileFormat fileFormat = qelFileFormatUnspecified;
    QelScannedContent scanned;
};

/// Recognises the format, finds the signature block and computes both digests.
QelResult QelProcessContent(QelContentReader reader, QelHashAlgorithm algorithm, QelContentDigests& content);

// Both give qelOk or qelErrUntrusted, unless they fail.
QelResult QelVerifyContent(const QelVerificationContext& context, QelContentDigests content,
                           std::optional<ByteSpan> additionalContent);
QelResult QelVerifyObject(const QelVerificationContext& context, const QelContentReader& reader,
                          std::optional<ByteSpan> additionalContent);

} // namespace crypto::qel
