// The outcomes of a verification that the crypto providers and the file verifier share (facility 4).
#pragma once

#include <vyr/result.h>

#include <string_view>

namespace crypto::crypto_provider {

struct ProviderResult
{
    /// The trust provider failed as such, or a certificate name cannot be rendered.
    static constexpr vyr::result_t TrustFailure = vyr::MakeResult(0x80040001);
    /// The signature or one of its parts cannot be encoded or decoded.
    static constexpr vyr::result_t EncodingError = vyr::MakeResult(0x80040002);
    /// A certificate of the chain is unusable: its form, signature, role, purpose, policy or name.
    static constexpr vyr::result_t CertificateInvalid = vyr::MakeResult(0x80040003);
    static constexpr vyr::result_t Revoked = vyr::MakeResult(0x80040004);
    /// The chain does not end in a trusted root, or trust in it could not be established.
    static constexpr vyr::result_t Untrusted = vyr::MakeResult(0x80040005);
    /// The digest of the signed content or of a counter-signature does not match.
    static constexpr vyr::result_t BadDigest = vyr::MakeResult(0x80040006);
    static constexpr vyr::result_t Expired = vyr::MakeResult(0x80040007);
    static constexpr vyr::result_t ExplicitlyDistrusted = vyr::MakeResult(0x80040008);
    /// The object carries no signature, or is of a form in which none is looked for.
    static constexpr vyr::result_t NotSigned = vyr::MakeResult(0x80040009);
    /// The system reported a trust error that has no code here, or a failed call left no error number.
    static constexpr vyr::result_t UnknownError = vyr::MakeResult(0x8004000A);
    static constexpr vyr::result_t UnsupportedAlgorithm = vyr::MakeResult(0x8004000B);
    /// The file cannot be opened for the system's trust check.
    static constexpr vyr::result_t FileNotAccessible = vyr::MakeResult(0x8004000C);
    /// The system catalogue search failed. A hash that no catalogue lists is not a failure.
    static constexpr vyr::result_t CatalogSearchFailed = vyr::MakeResult(0x8004000D);
    /// A revocation check could not start, or did not end in its wait and was cancelled: whether a certificate is
    /// revoked is unknown, so the chain is not trusted. Lists that are missing or out of date skip the check instead.
    static constexpr vyr::result_t RevocationUnknown = vyr::MakeResult(0x8004000E);

    // The rest are successes: a caller that wants to react to one compares the exact value.

    /// No certificate checker was given, so there is no reputation status: signed, but not trusted.
    static constexpr vyr::result_t NoCustomStatus = vyr::MakeResult(0x00040002);
    /// The system could not tell whether a certificate is revoked: no list that it has covers the certificate.
    static constexpr vyr::result_t RevocationCheckSkipped = vyr::MakeResult(0x00040003);
    /// A format processor does not apply to the file; the next one is tried.
    static constexpr vyr::result_t FormatNotMatched = vyr::MakeResult(0x00040004);
};

/// Where a file's chain is not trusted for RevocationUnknown, the trace says why, in a line at the level of errors
/// whose message begins so: the certificate that a list names which no validated key verified, or the wait that ran
/// out. The code is the same for every cause.
inline constexpr std::string_view kRevocationUnknownCause = "revocation unknown: ";

} // namespace crypto::crypto_provider
