#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/verification.h>

#include "engine/catalogue.h"
#include "engine/object_driver.h"
#include "entry.h"

#include <vyr/vector.h>

#include <algorithm>

namespace crypto::qel {
namespace {

constexpr std::size_t kCatalogueChunkSize = 0x10000;

bool AreValid(const QelVerifier* verifier, std::optional<ByteSpan> additionalContent, ByteSpan purpose)
{
    return verifier != nullptr && HaveData(additionalContent.value_or(ByteSpan()), purpose);
}

QelResult VerifyObject(const QelVerifier* verifier, QelReadCallback read, void* context,
                       std::optional<ByteSpan> additionalContent, ByteSpan purpose, QelResultHandler& handler) noexcept
{
    return Enter(AreValid(verifier, additionalContent, purpose) && read != nullptr && context != nullptr, [&] {
        return QelVerifyObject({*verifier, purpose, QelChainKind::Object, handler}, {read, context}, additionalContent);
    });
}

QelResult VerifyMemory(const QelVerifier* verifier, ByteSpan object, std::optional<ByteSpan> additionalContent,
                       ByteSpan purpose, QelResultHandler& handler) noexcept
{
    return Enter(HaveData(object),
                 [&] { return VerifyObject(verifier, QelReadMemory, &object, additionalContent, purpose, handler); });
}

QelResult VerifyHash(const QelVerifier* verifier, QelHashAlgorithm algorithm, ByteSpan hash,
                     std::optional<ByteSpan> additionalContent, ByteSpan purpose, QelResultHandler& handler) noexcept
{
    return Enter(algorithm != qelHashAlgorithmInvalid, [&] {
        if (algorithm != qelGost3411_2012_256)
            return qelErrNotImplemented;
        if (!AreValid(verifier, additionalContent, purpose) || !HaveData(hash) ||
            hash.size() != QelGetDigestLengthByAlgorithm(algorithm))
            return qelErrInvalidArgument;

        QelContentDigests content;
        content.scanned.checkedDigest.resize(hash.size());
        content.scanned.entireDigest = CopyBytes(hash);
        return QelVerifyContent({*verifier, purpose, QelChainKind::Object, handler}, std::move(content),
                                additionalContent);
    });
}

/// Like an allocation of that size, no bytes at all and 4 GiB or more give qelErrBadAlloc.
QelResult ReadCatalogue(const QelContentReader& reader, QelBytes& catalogue)
{
    vyr::WindowBytes buffer(kCatalogueChunkSize);
    ByteSpan chunk;
    do
    {
        QEL_TRY(reader.Read(catalogue.size(), buffer, chunk));
        catalogue.insert(catalogue.end(), chunk.begin(), chunk.end());
    } while (!chunk.empty());
    return catalogue.empty() ? qelErrBadAlloc : qelOk;
}

} // namespace

QelResult QelVerifyObjectByCallback_Ex(const QelVerifier* verifier, QelReadCallback read, void* context,
                                       ByteSpan purpose, QelResultHandler& handler) noexcept
{
    return VerifyObject(verifier, read, context, std::nullopt, purpose, handler);
}

QelResult QelVerifyObjectByCallbackWithAdditionalContent_Ex(const QelVerifier* verifier, QelReadCallback read,
                                                            void* context, ByteSpan additionalContent, ByteSpan purpose,
                                                            QelResultHandler& handler) noexcept
{
    return VerifyObject(verifier, read, context, additionalContent, purpose, handler);
}

QelResult QelVerifyObjectByMemory_Ex(const QelVerifier* verifier, ByteSpan object, ByteSpan purpose,
                                     QelResultHandler& handler) noexcept
{
    return VerifyMemory(verifier, object, std::nullopt, purpose, handler);
}

QelResult QelVerifyObjectByMemoryWithAdditionalContent_Ex(const QelVerifier* verifier, ByteSpan object,
                                                          ByteSpan additionalContent, ByteSpan purpose,
                                                          QelResultHandler& handler) noexcept
{
    return VerifyMemory(verifier, object, additionalContent, purpose, handler);
}

QelResult QelVerifyHash_Ex(const QelVerifier* verifier, QelHashAlgorithm algorithm, ByteSpan hash, ByteSpan purpose,
                           QelResultHandler& handler) noexcept
{
    return VerifyHash(verifier, algorithm, hash, std::nullopt, purpose, handler);
}

QelResult QelVerifyHashWithAdditionalContent_Ex(const QelVerifier* verifier, QelHashAlgorithm algorithm, ByteSpan hash,
                                                ByteSpan additionalContent, ByteSpan purpose,
                                                QelResultHandler& handler) noexcept
{
    return VerifyHash(verifier, algorithm, hash, additionalContent, purpose, handler);
}

QelResult QelLoadSignaturesCatalogByCallback(QelVerifier* verifier, QelReadCallback read, void* context,
                                             QelResultHandler& handler) noexcept
{
    return Enter(verifier != nullptr && read != nullptr && context != nullptr, [&] {
        QelBytes catalogue;
        QEL_TRY(ReadCatalogue({read, context}, catalogue));
        return QelLoadCatalogue(*verifier, catalogue, handler);
    });
}

QelResult QelLoadSignaturesCatalog(QelVerifier* verifier, ByteSpan catalogue, QelResultHandler& handler) noexcept
{
    return Enter(verifier != nullptr && !catalogue.empty() && HaveData(catalogue),
                 [&] { return QelLoadCatalogue(*verifier, catalogue, handler); });
}

QelResult QelLoadSignaturesCatalogByCallbackDefault(QelVerifier* verifier, QelReadCallback read, void* context) noexcept
{
    QelDefaultResultHandler handler;
    return QelLoadSignaturesCatalogByCallback(verifier, read, context, handler);
}

QelResult QelLoadSignaturesCatalogDefault(QelVerifier* verifier, ByteSpan catalogue) noexcept
{
    QelDefaultResultHandler handler;
    return QelLoadSignaturesCatalog(verifier, catalogue, handler);
}

QelResult QelCalculateObjectDigestByCallback(QelReadCallback read, void* context, QelHashAlgorithm algorithm,
                                             vyr::MutableByteRange digest) noexcept
{
    const bool holdsDigest =
        !digest.empty() && HaveData(digest) && digest.size() == QelGetDigestLengthByAlgorithm(algorithm);
    return Enter(read != nullptr && context != nullptr && holdsDigest, [&] {
        QelContentDigests content;
        QEL_TRY(QelProcessContent({read, context}, algorithm, content));
        std::copy_n(content.scanned.entireDigest.begin(), digest.size(), digest.begin());
        return qelOk;
    });
}

} // namespace crypto::qel
