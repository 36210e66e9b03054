// Verifies the input as a qel signature and as a catalogue. The seeds chain to the root of the test fixtures.
#include <crypto/asn1/der/asnd/signatures_catalog.h>
#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/verification.h>
#include <crypto/qel/core/verifier.h>
#include <support/files.h>

#include "engine/embedded_signature.h"

#include <cstdlib>

using namespace crypto::qel;

namespace {

/// Goes into the signers although the digest of the object is not the signed one.
struct ForcingHandler : QelDefaultResultHandler
{
    bool IsSignedDataVerificationRequiredForcedly(QelVerificationFlags) noexcept override { return true; }
};

QelHandle<QelVerifier> CreateVerifier()
{
    const test::Bytes root = test::ReadFile(test::SourcePath("tests/component/crypto/qel/fixtures/pki/root.der"));
    const ByteSpan roots[] = {root};
    QelHandle<QelVerifier> verifier;
    if (QelInitializeLibrary() != qelOk || QelCreateVerifierWithContainer(roots, {}, verifier) != qelOk)
        std::abort();
    return verifier;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QelHandle<QelVerifier> verifier = CreateVerifier();
    const ByteSpan input(data, size);

    const uint8_t unsignedDigest[32] = {};
    ForcingHandler handler;
    QelVerificationFlags flags;
    QelVerifyEmbeddedSignature({*verifier, {}, QelChainKind::Object, handler}, input, unsignedDigest, flags);
    if (flags.Has(QelVerificationFlag::Trusted))
        std::abort();

    QelHandle<QelVerifier> clone;
    QelCloneVerifier(verifier.get(), clone);
    QelLoadSignaturesCatalogDefault(clone.get(), input);

    // Loading reaches the list of hashes only behind a valid signature.
    crypto::asn1::der::AsndSignaturesCatalog hashes;
    AsndParseSignaturesCatalog(input, hashes);
    return 0;
}
