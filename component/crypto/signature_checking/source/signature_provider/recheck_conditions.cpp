#include "recheck_conditions.h"

#include <vyr/format.h>

namespace crypto::signature_checking::internal {

RecheckConditions::RecheckConditions(const ExtendedSignatureInfo& previous, const Circumstances& current) noexcept
    : trustFlags(previous.trustFlags), fileFormat(previous.fileFormat)
{
    using enum VerificationResultFlag;
    const VerificationFlags requested = current.verificationFlags;
    const bool noVerdict = previous.status == CertificateStatus::Unknown;

    failedOrNoVerdict = trustFlags.Has(Failure) || noVerdict;
    invalid = trustFlags.Has(Invalid);
    isSigned = trustFlags.Has(Signed);
    moratoriumElapsed = previous.recheckDate <= current.now || noVerdict;
    verdictExpired = previous.verdictExpirationTime <= current.now || failedOrNoVerdict || invalid || !isSigned;
    emptyPrimaryHints = previous.primaryHints.empty();
    emptyShadowHints = previous.shadowHints.empty();
    customSignature = trustFlags.Has(CustomSignature);

    noCheckPerformedBefore = trustFlags.Has(NotChecked);
    noCheckRequiredNow = requested.Has(VerificationFlag::DontValidateCertificates);
    systemTrustCheckSkipped = trustFlags.Has(SystemTrustCheckSkipped);
    systemTrustCheckUsed = WasLeftToSystemTrustCheck(previous);
    systemTrustCheckAllowedNow = !requested.Has(VerificationFlag::DontUseSystemTrustCheck);
    catalogSearchSkipped = trustFlags.Has(CatalogSearchSkipped);
    catalogSearchAllowedNow = !requested.Has(VerificationFlag::DontLookupCatalogs);
    hashCalculationSkipped = trustFlags.Has(EmbeddedSignatureHashCalculationSkipped);
    hashCalculationDisabledNow = requested.Has(VerificationFlag::DontCalculateEmbeddedSignatureHash);

    databasesChanged =
        current.baseVersion != previous.baseVersion || current.rootCertBaseVersion != previous.rootCertBaseVersion;
    cloudFlagsChanged = (current.signatureCheckFlags ^ previous.signatureCheckFlags)
                            .HasAny(SignatureCheckFlag::UseWexReputation | SignatureCheckFlag::ReuseWexStatuses);
    reuseNow = current.signatureCheckFlags.Has(SignatureCheckFlag::ReuseWexStatuses);
}

bool WasLeftToSystemTrustCheck(const SignatureInfo& info) noexcept
{
    return info.fileFormat == FileFormat::Unknown &&
           !info.trustFlags.Has(VerificationResultFlag::SystemTrustCheckSkipped);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const RecheckConditions& conditions)
{
    return stream << "MoratoriumElapsed: " << conditions.moratoriumElapsed
                  << ", VerdictExpired: " << conditions.verdictExpired << ", FileFormat: " << conditions.fileFormat
                  << ", EmptyCertificatePrimaryHints: " << conditions.emptyPrimaryHints
                  << ", EmptyCertificateShadowHints: " << conditions.emptyShadowHints
                  << ", CustomSignature: " << conditions.customSignature
                  << ", NoCheckPerformedBefore: " << conditions.noCheckPerformedBefore
                  << ", NoCheckRequiredNow: " << conditions.noCheckRequiredNow
                  << ", SystemTrustCheckUsed: " << conditions.systemTrustCheckUsed
                  << ", SystemTrustCheckSkipped: " << conditions.systemTrustCheckSkipped
                  << ", SystemTrustCheckAllowedNow: " << conditions.systemTrustCheckAllowedNow
                  << ", CatalogSearchSkipped: " << conditions.catalogSearchSkipped
                  << ", CatalogSearchAllowedNow: " << conditions.catalogSearchAllowedNow;
}

} // namespace crypto::signature_checking::internal
