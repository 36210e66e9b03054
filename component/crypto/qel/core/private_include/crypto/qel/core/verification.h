// Verifying objects and hashes, and loading the catalogues that vouch for objects without a signature of their own.
//
// A verification gives qelOk for a trusted object and qelErrUntrusted for any other; the handler learns why. `purpose`
// is the contents of the OID that the signer must be allowed, or empty for any. With additional content, even empty,
// what must be signed is H(digest ‖ additionalContent).
#pragma once

#include <crypto/qel/core/result_handler.h>

namespace crypto::qel {

QelResult QelVerifyObjectByCallback_Ex(const QelVerifier* verifier, QelReadCallback read, void* context,
                                       ByteSpan purpose, QelResultHandler& handler) noexcept;
QelResult QelVerifyObjectByCallbackWithAdditionalContent_Ex(const QelVerifier* verifier, QelReadCallback read,
                                                            void* context, ByteSpan additionalContent, ByteSpan purpose,
                                                            QelResultHandler& handler) noexcept;
QelResult QelVerifyObjectByMemory_Ex(const QelVerifier* verifier, ByteSpan object, ByteSpan purpose,
                                     QelResultHandler& handler) noexcept;
QelResult QelVerifyObjectByMemoryWithAdditionalContent_Ex(const QelVerifier* verifier, ByteSpan object,
                                                          ByteSpan additionalContent, ByteSpan purpose,
                                                          QelResultHandler& handler) noexcept;

// A hash is looked up in the loaded catalogues. Only the 256-bit digest is implemented.
QelResult QelVerifyHash_Ex(const QelVerifier* verifier, QelHashAlgorithm algorithm, ByteSpan hash, ByteSpan purpose,
                           QelResultHandler& handler) noexcept;
QelResult QelVerifyHashWithAdditionalContent_Ex(const QelVerifier* verifier, QelHashAlgorithm algorithm, ByteSpan hash,
                                                ByteSpan additionalContent, ByteSpan purpose,
                                                QelResultHandler& handler) noexcept;

// A catalogue is kept only when it is trusted; otherwise the result is qelErrUntrusted.
QelResult QelLoadSignaturesCatalogByCallback(QelVerifier* verifier, QelReadCallback read, void* context,
                                             QelResultHandler& handler) noexcept;
QelResult QelLoadSignaturesCatalog(QelVerifier* verifier, ByteSpan catalogue, QelResultHandler& handler) noexcept;
// These two report to a default handler.
QelResult QelLoadSignaturesCatalogByCallbackDefault(QelVerifier* verifier, QelReadCallback read,
                                                    void* context) noexcept;
QelResult QelLoadSignaturesCatalogDefault(QelVerifier* verifier, ByteSpan catalogue) noexcept;

/// The digest under which a catalogue lists the object. `digest` has exactly the length of the algorithm.
QelResult QelCalculateObjectDigestByCallback(QelReadCallback read, void* context, QelHashAlgorithm algorithm,
                                             vyr::MutableByteRange digest) noexcept;

} // namespace crypto::qel
