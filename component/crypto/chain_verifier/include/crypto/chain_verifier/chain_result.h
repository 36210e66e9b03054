// The verdict on a server's chain.
#pragma once

#include <cstdint>

namespace crypto::chain_verifier {

/// These reuse the numbers of result codes with meanings of their own: never print one as a `vyr::result_t`.
enum class ChainResult : std::uint32_t
{
    Trusted = 0,
    TrustedExtendedValidation = 0x00100000,

    Revoked = 0x80010001,
    RevocationStatusUnknown = 0x80010002,
    OfflineRevocation = 0x80010003,

    PartialChain = 0x80020001,
    InvalidBasicConstraints = 0x80020002,
    UntrustedRoot = 0x80020003,
    /// An untrusted root that is the whole chain.
    SelfSigned = 0x80020004,
    NotSignatureValid = 0x80020005,
    NotTimeNested = 0x80020006,

    NoIssuanceChainPolicy = 0x80030002,
    NameConstraintViolated = 0x80030003,
    InvalidNameConstraints = 0x80030004,
    NotSupportedNameConstraint = 0x80030005,
    NotDefinedNameConstraint = 0x80030006,
    InvalidExtension = 0x80030007,
    InvalidPolicyConstraints = 0x80030008,
    NotValidForUsage = 0x80030009,

    NotTimeValid = 0x80040001,

    /// A fault without a code of its own, or no chain was finished before the deadline.
    Unspecified = 0x80080001,
    /// The certificate is for another host, or an issuer name differs from the subject name above it.
    InvalidName = 0x80080002,
    WeakSignature = 0x80080003,
};

constexpr bool IsTrusted(ChainResult result) noexcept
{
    return result == ChainResult::Trusted || result == ChainResult::TrustedExtendedValidation;
}

} // namespace crypto::chain_verifier
