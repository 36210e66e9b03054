// Remembers which certificate signatures verified while one signature is checked, since its signers share them.
#pragma once

#include <crypto/qel/core/records.h>

#include <unordered_map>

namespace crypto::qel {

/// A SignedData may carry any number of SignerInfos that name the same chain, and a signature block any number of
/// SignedData that carry the same certificates. Chains are found by key identifier, so each repeats the checks of
/// the one before it; with the answers kept, each pair of certificates costs one check, however often it is met.
///
/// The kept bytes are views: they must outlive the cache, as the signature and the verifier's stores do.
class QelSignatureCache
{
public:
    /// The answer of QelVerifyCertificateSignature, which depends on nothing but these bytes of the two.
    QelResult VerifyCertificateSignature(const AsndCertificate& issuer, const AsndCertificate& subject);

private:
    struct Pair
    {
        ByteSpan keyParameters;
        ByteSpan key;
        ByteSpan signedPart;
        ByteSpan signature;
        std::uint8_t unusedBits = 0;

        bool operator==(const Pair&) const = default;
    };

    struct PairHash
    {
        std::size_t operator()(const Pair& pair) const noexcept;
    };

    std::unordered_map<Pair, QelResult, PairHash, std::equal_to<>, QelAllocator<std::pair<const Pair, QelResult>>>
        answers_;
};

} // namespace crypto::qel
