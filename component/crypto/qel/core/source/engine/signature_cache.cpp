/*
 * Answers repeated checks of the same certificate signature from a table keyed by the bytes that
 * decide the result.
 */
#include "signature_cache.h"

#include "algorithms.h"

#include <string_view>

namespace crypto::qel {
namespace {

std::size_t HashOf(ByteSpan bytes) noexcept
{
    return std::hash<std::string_view>()({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace

// The shift keeps the hash from being symmetric in its two parts. The other fields count only in
// operator==, so pairs that share a hash are still told apart.
std::size_t QelSignatureCache::PairHash::operator()(const Pair& pair) const noexcept
{
    // The signed part tells certificates apart, even those that copy the signature of another.
    return HashOf(pair.signedPart) ^ HashOf(pair.key) << 1;
}

QelResult QelSignatureCache::VerifyCertificateSignature(const AsndCertificate& issuer, const AsndCertificate& subject)
{
    const Pair pair{issuer.subjectPublicKeyAlgorithm.parameters, issuer.subjectPublicKey, subject.tbsCertificate,
                    subject.signatureValue, subject.signatureUnusedBits};
    // Failures are kept as well as successes, so a bad signature is not computed twice either.
    if (const auto known = answers_.find(pair); known != answers_.end())
        return known->second;
    const QelResult answer = QelVerifyCertificateSignature(issuer, subject);
    answers_.emplace(pair, answer);
    return answer;
}

} // namespace crypto::qel
