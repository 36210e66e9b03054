// The chain engine, the vendor-root policy and revocation.
#pragma once

#include <system_trust/store.h>

#include <atomic>

namespace system_trust {

// Bits of `TrustStatus::errors`.
constexpr uint32_t kTrustNotTimeValid = 0x1;
constexpr uint32_t kTrustRevoked = 0x4;
constexpr uint32_t kTrustNotSignatureValid = 0x8;
constexpr uint32_t kTrustNotValidForUsage = 0x10;
constexpr uint32_t kTrustUntrustedRoot = 0x20;
constexpr uint32_t kTrustRevocationUnknown = 0x40;
constexpr uint32_t kTrustInvalidExtension = 0x100;
constexpr uint32_t kTrustInvalidBasicConstraints = 0x400;
constexpr uint32_t kTrustPartialChain = 0x10000;

// Bit of `TrustStatus::info`.
constexpr uint32_t kTrustSelfSigned = 0x8;

struct TrustStatus
{
    uint32_t errors = 0;
    uint32_t info = 0;
};

struct UsageList
{
    uint32_t count = 0;
    const char* const* identifiers = nullptr;
};

struct ChainElement
{
    uint32_t size = sizeof(ChainElement);
    const CertContext* certificate = nullptr;
    TrustStatus status;
    const UsageList* issuanceUsage = nullptr;
    const UsageList* applicationUsage = nullptr;
    const char16_t* extendedErrorInfo = nullptr;
};

struct SimpleChain
{
    uint32_t size = sizeof(SimpleChain);
    TrustStatus status;
    uint32_t elementCount = 0;
    ChainElement* const* elements = nullptr; ///< The end certificate first.
    bool hasRevocationFreshnessTime = false;
    uint32_t revocationFreshnessTime = 0;
};

/// The caller may correct the status words of the chains and their elements.
struct ChainContext
{
    uint32_t size = sizeof(ChainContext);
    TrustStatus status;
    uint32_t chainCount = 0;
    SimpleChain* const* chains = nullptr;
    uint32_t lowerQualityCount = 0;
    const ChainContext* const* lowerQuality = nullptr; ///< Owned by this context.
    bool hasRevocationFreshnessTime = false;
    uint32_t revocationFreshnessTime = 0;
};

struct ChainParameters
{
    uint32_t size = sizeof(ChainParameters);
    UsageList requestedUsage; ///< Every certificate must allow all of them.
};

constexpr uint32_t kChainCacheOnlyUrlRetrieval = 0x4;
constexpr uint32_t kChainDisableQualityFiltering = 0x40;
constexpr uint32_t kChainReturnLowerQuality = 0x80;
constexpr uint32_t kChainTimestampTime = 0x200;
constexpr uint32_t kChainCheckRevocationExcludeRoot = 0x20000000;
constexpr uint32_t kChainRevocationCacheOnly = 0x80000000;

/// Builds chains from the configured roots and `additionalStore` (may be null), never from the network. Every link's
/// signature has been verified. A null `time` is now. A chain that is not trusted is no failure: see its status.
SYSTEM_TRUST_API bool CertGetCertificateChain(void* engine, const CertContext* certificate, const FileTime* time,
                                              CertStore* additionalStore, const ChainParameters* parameters,
                                              uint32_t flags, void* reserved, const ChainContext** chain);
SYSTEM_TRUST_API void CertFreeCertificateChain(const ChainContext* chain);

constexpr uint32_t kPolicyVendorRoot = 7; ///< The one policy.
constexpr uint32_t kPolicyAllowApplicationRoot = 0x20000;

struct PolicyParameters
{
    uint32_t size = sizeof(PolicyParameters);
    uint32_t flags = 0;
};

struct PolicyStatus
{
    uint32_t size = sizeof(PolicyStatus);
    uint32_t error = 0;
    int32_t chainIndex = 0;
    int32_t elementIndex = 0;
};

/// True when the policy could be judged; the verdict is `status->error`: 0 or `kErrorUntrustedRoot`.
SYSTEM_TRUST_API bool CertVerifyCertificateChainPolicy(uint32_t policy, const ChainContext* chain,
                                                       const PolicyParameters* parameters, PolicyStatus* status);

constexpr uint32_t kRevocationOfCertificates = 1; ///< The one revocation type.
constexpr uint32_t kRevocationCacheOnly = 0x2;
constexpr uint32_t kRevocationAccumulativeTimeout = 0x4;

/// Revocation lists that a caller holds apart from the configured ones, such as those that a server's chain is judged
/// by. Immutable, and usable from any thread.
struct CrlSet;

/// Null, with `kErrorBadEncoding`, when one of `lists` is not exactly one CRL in DER.
SYSTEM_TRUST_API CrlSet* CrlSetCreate(uint32_t count, const Blob* lists);
SYSTEM_TRUST_API void CrlSetFree(const CrlSet* set);
/// How many bytes at the front of `der` make one CRL that the library reads whole, every entry included; 0 when they
/// make none. For a caller that checks what it will hand over, without decoding every entry as a structure of its own.
SYSTEM_TRUST_API size_t CrlMeasure(Blob der);

struct RevocationParameters
{
    uint32_t size = sizeof(RevocationParameters);
    const CertContext* issuer = nullptr; ///< The issuer of the last certificate, when the caller has it.
    uint32_t storeCount = 0;
    CertStore* const* stores = nullptr; ///< Further places to look for issuers.
    const FileTime* time = nullptr;     ///< Null is now.
    uint32_t urlRetrievalTimeoutMs = 0;
    const CrlSet* crls = nullptr; ///< When given, the lists searched in place of the configured ones.
    /// When it turns true, the check ends as soon as it can, with `kErrorRevocationOffline`: it cannot tell.
    const std::atomic<bool>* cancelled = nullptr;
    /// The encodings of certificates that the caller does not trust, as it would judge them on a file's own path: a
    /// list's signer whose path holds one counts for nothing.
    uint32_t distrustedCount = 0;
    const Blob* distrusted = nullptr;
    /// The extended key usage (an OID in dotted text) for which the caller judges the certificates, which the paths of
    /// the signers of their lists must allow too, as a file's own path must; null for any.
    const char* usage = nullptr;
    /// The time of the check itself, where `time` is an earlier one that it judges, such as a timestamp's: lists
    /// issued since tell of `time`, but no list's signer counts that is not valid by the time of the check. Null where
    /// it is `time`.
    const FileTime* checkTime = nullptr;
};

/// Reason codes of a revocation (RFC 5280 §5.3.1).
constexpr uint32_t kCrlReasonUnspecified = 0;
constexpr uint32_t kCrlReasonAffiliationChanged = 3;
constexpr uint32_t kCrlReasonSuperseded = 4;
constexpr uint32_t kCrlReasonCessationOfOperation = 5;

/// Only these reasons say that the key was sound when its certificate was revoked (RFC 5280 §5.3.1). Any other, no
/// reason included, leaves open that the key was compromised; a hold may be waiting for that to be known.
constexpr bool MayBeForCompromise(uint32_t reason)
{
    return reason != kCrlReasonAffiliationChanged && reason != kCrlReasonSuperseded &&
           reason != kCrlReasonCessationOfOperation;
}

struct RevocationStatus
{
    uint32_t size = sizeof(RevocationStatus);
    uint32_t index = 0;
    uint32_t error = 0;
    /// With `kErrorRevoked`: the reason code, unspecified for none. Where the lists give several, one that may be for a
    /// compromise of the key.
    uint32_t reason = kCrlReasonUnspecified;
    /// With `kErrorNoRevocationCheck` or `kErrorRevocationOffline`: lists were given that speak of the certificate, of
    /// its issuer's name or indirect lists that name it, and none cleared it. Its revocation is unknown by what lists
    /// say, not for want of a list.
    bool spokenOf = false;
};

/// Judges a path as its caller judges a file's own path (RFC 5280 §6.1: names and their constraints, path length,
/// basic constraints, key usage, policies, validity at `time`), for a certificate that may sign lists: `path` holds
/// the certificate first, each issued by the next, and the trust anchor last. No purpose is asked of the certificate,
/// whose use is to sign lists; the extended key usage that the paths it speaks for serve is the chain engine's to
/// check, as on theirs. Neither signatures nor revocation are its part. Must not throw.
using PathPolicy = bool (*)(const Blob* path, uint32_t count, FileTime time);

/// Sets the policy by which the path of a list's signer is validated besides the chain engine's own checks of a path,
/// so that a list counts only through a path that the caller's validation of a file's own path accepts; null takes
/// it away. Gives back the policy that it replaces. The caller must take its policy away before it is unloaded.
SYSTEM_TRUST_API PathPolicy SystemTrustSetSignerPathPolicy(PathPolicy policy);

/// True when a configured CRL (or one of `parameters->crls`) shows each certificate not to be revoked. Otherwise
/// `status` names the first other one, with `kErrorRevoked`, `kErrorNoRevocationCheck` (it points at no revocation
/// data), `kErrorRevocationOffline` (cannot tell) or `kErrorRevocationUnverified` (a list names it whose signature no
/// validated signer verifies), and never with any other error.
SYSTEM_TRUST_API bool CertVerifyRevocation(uint32_t encodingType, uint32_t revocationType, uint32_t count,
                                           const CertContext* const* certificates, uint32_t flags,
                                           const RevocationParameters* parameters, RevocationStatus* status);

} // namespace system_trust
