// The facts by which it is decided whether a stored signature state still holds.
#pragma once

#include "details/extended_signature_info.h"

namespace crypto::signature_checking::internal {

/// The request and the world as they are now.
struct Circumstances
{
    SignatureCheckFlags signatureCheckFlags;
    VerificationFlags verificationFlags;
    std::uint64_t baseVersion = 0;
    std::uint64_t rootCertBaseVersion = 0;
    TimeValue now;
};

/// How the previous state relates to the present circumstances.
struct RecheckConditions
{
    RecheckConditions(const ExtendedSignatureInfo& previous, const Circumstances& current) noexcept;

    VerificationResultFlags trustFlags;
    FileFormat fileFormat;

    bool failedOrNoVerdict;
    bool invalid;
    bool isSigned;
    bool moratoriumElapsed;
    bool verdictExpired;
    bool emptyPrimaryHints;
    bool emptyShadowHints;
    bool customSignature;
    bool noCheckPerformedBefore;
    bool noCheckRequiredNow;
    bool systemTrustCheckSkipped;
    bool systemTrustCheckUsed;
    bool systemTrustCheckAllowedNow;
    bool catalogSearchSkipped;
    bool catalogSearchAllowedNow;
    bool hashCalculationSkipped;
    bool hashCalculationDisabledNow;
    bool databasesChanged;
    /// UseWexReputation or ReuseWexStatuses.
    bool cloudFlagsChanged;
    bool reuseNow;
};

/// The system's own check is the only one that a file of no known format gets.
bool WasLeftToSystemTrustCheck(const SignatureInfo& info) noexcept;

vyr::TextStream& operator<<(vyr::TextStream& stream, const RecheckConditions& conditions);

} // namespace crypto::signature_checking::internal
