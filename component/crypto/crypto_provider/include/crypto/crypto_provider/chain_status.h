// What is known against, and about, a certificate chain or one of its elements.
#pragma once

#include <vyr/flags.h>

#include <cstdint>

namespace vyr {
class TextStream;
}

namespace crypto::crypto_provider {

/// The low 32 bits have the values of the system chain engine's error bits.
enum class ChainError : std::uint64_t
{
    NotTimeValid = 0x1,
    NotTimeNested = 0x2,
    Revoked = 0x4,
    NotSignatureValid = 0x8,
    NotValidForUsage = 0x10,
    UntrustedRoot = 0x20,
    RevocationStatusUnknown = 0x40,
    Cyclic = 0x80,
    InvalidExtension = 0x100,
    InvalidPolicyConstraints = 0x200,
    InvalidBasicConstraints = 0x400,
    InvalidNameConstraints = 0x800,
    NotSupportedNameConstraint = 0x1000,
    NotDefinedNameConstraint = 0x2000,
    NotPermittedNameConstraint = 0x4000,
    ExcludedNameConstraint = 0x8000,
    PartialChain = 0x10000,
    CtlIsNotTimeValid = 0x20000,
    CtlIsNotSignatureValid = 0x40000,
    CtlIsNotValidForUsage = 0x80000,
    WeakSignature = 0x100000,
    WeakHygiene = 0x200000,
    OfflineRevocation = 0x1000000,
    NoIssuanceChainPolicy = 0x2000000,
    ExplicitDistrust = 0x4000000,
    NotSupportedCriticalExt = 0x8000000,
    /// The qel service's TLS verifier distrusts the chain.
    UntrustedByQel = 0x1'0000'0000,
    /// An issuer name differs from the subject name of the certificate above.
    InvalidName = 0x2'0000'0000,
    /// The end certificate shows some signs of a CA but not all.
    InconsistentCaBits = 0x4'0000'0000,
};
VYR_DECLARE_FLAGS(ChainErrors, ChainError);

enum class ChainInfo : std::uint64_t
{
    /// The chain ends in an extended-validation root and carries its policy.
    ExtendedValidation = 0x1'0000'0000,
    /// The qel service's TLS verifier trusts the chain.
    TrustedByQel = 0x2'0000'0000,
};
VYR_DECLARE_FLAGS(ChainInfos, ChainInfo);

struct ChainStatus
{
    ChainErrors errors = {};
    ChainInfos infos = {};

    constexpr ChainStatus& operator|=(const ChainStatus& other) noexcept
    {
        errors |= other.errors;
        infos |= other.infos;
        return *this;
    }

    bool operator==(const ChainStatus&) const = default;
};

/// 0x21 [NotTimeValid|UntrustedRoot]
vyr::TextStream& operator<<(vyr::TextStream& stream, ChainErrors errors);
vyr::TextStream& operator<<(vyr::TextStream& stream, ChainInfos infos);
/// {error=0x20 [UntrustedRoot], info=0x0 [None]}
vyr::TextStream& operator<<(vyr::TextStream& stream, const ChainStatus& status);

} // namespace crypto::crypto_provider
