// The rules that a complete certificate chain must meet at the signing time.
#pragma once

#include <crypto/qel/core/revocation_checker.h>

namespace crypto::qel {

/// What the leaf of a chain signs, which decides the key usages that the chain needs.
enum class QelChainKind
{
    Unrestricted = 1,
    Object = 2,
    Timestamp = 3,
    RevocationDatabase = 4,
};

/// Adds what is wrong with the chain to `flags`. The chain runs from the leaf to the root and has both.
QelResult QelValidateCertificateChain(const QelRevocationChecker& checker, QelChainKind kind, std::uint64_t time,
                                      const QelCertificateChain& chain, QelVerificationFlags& flags);

/// A required purpose is met by every purpose beneath its arc; an empty one by anything.
template <class Purposes>
bool QelCheckRequiredPurpose(ByteSpan required, const Purposes& purposes)
{
    for (const ByteSpan purpose : purposes)
    {
        if (purpose.starts_with(required))
            return true;
    }
    return required.empty();
}

} // namespace crypto::qel
