#include "module_signature_provider.h"

#include "details/certificate_hints.h"
#include "details/printers.h"
#include "objects_creator.h"
#include "recheck_decision.h"
#include "unchanged_state.h"

#include <cryptolib_binding/digests.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::signature_checking::internal {
namespace {

using filesystem_services::AdditionalSignatureInfo;
using filesystem_services::VerificationResult2;
using enum VerificationResultFlag;

/// Spares the file a burst of requests, as when many processes load it at once.
constexpr TimeSpan kMoratorium(2000, vyr::datetime::kTicksPerMillisecond);
/// Bounds how long a change that no hint reveals, such as a revocation, can go unnoticed.
constexpr TimeSpan kLongestVerdictLifetime(14, vyr::datetime::kTicksPerDay);

VerificationFlags ToVerificationFlags(SignatureCheckFlags request) noexcept
{
    return VerificationFlags()
        .Set(VerificationFlag::DontValidateCertificates, !request.Has(SignatureCheckFlag::CheckSignature))
        .Set(VerificationFlag::DontUseSystemTrustCheck, request.Has(SignatureCheckFlag::DontUseSystemTrustCheck))
        .Set(VerificationFlag::DontLookupCatalogs, request.Has(SignatureCheckFlag::DontLookupCatalogs))
        .Set(VerificationFlag::DontCalculateEmbeddedSignatureHash,
             request.Has(SignatureCheckFlag::DontCalculateEmbeddedSignatureHash));
}

CertificateStatus ToStatus(VerificationResultFlags flags) noexcept
{
    if (!flags.Has(Trusted))
        return CertificateStatus::Untrusted;
    return flags.Has(Explicit) ? CertificateStatus::ExplicitlyTrusted : CertificateStatus::Trusted;
}

/// A strong name has a key but no certificate.
void SupplyThumbprint(AdditionalSignatureInfo& key)
{
    if (!key.thumbprint.empty() || key.publicKey.empty())
        return;
    const auto digest = CalculateSha1(key.publicKey);
    key.thumbprint = vyr::ToBytes(digest);
    key.thumbprintKind = HashType::Sha1;
}

void TakeSigner(VerificationResult2& result, SignatureInfo& info)
{
    info.signerCommonName = std::move(result.signatureInfo.commonName);
    info.signerOrganization = std::move(result.signatureInfo.organization);
    info.subject = std::move(result.signerKey.subjectName);
    info.issuer = std::move(result.signerKey.issuerName);
    info.serial = ConvertSerialNumber(result.signatureInfo.serialNumber);
    info.thumbprint = {result.signerKey.thumbprintKind, std::move(result.signerKey.thumbprint)};
    info.publicKey = {result.signerKey.publicKeyKind, std::move(result.signerKey.publicKey)};
    info.validFrom = result.validFrom;
    info.validTo = result.validTo;
    info.signedTime = result.signatureInfo.signingTime;
}

TimeValue GetVerdictExpirationTime(TimeValue now, TimeValue signatureExpirationTime, std::uint32_t ttl) noexcept
{
    const TimeValue latest = now + kLongestVerdictLifetime;
    if (signatureExpirationTime != TimeValue())
        return std::min(signatureExpirationTime, latest);
    return ttl == 0 ? latest : std::min(now + TimeSpan(ttl, vyr::datetime::kTicksPerSecond), latest);
}

/// Trust that ends, or distrust that begins, on a date to come changes the verdict while the status stays the same.
void ExpireWithDatedStatuses(TimeValue checkedAt, ExtendedSignatureInfo& info) noexcept
{
    for (const CertificateHint& hint : info.primaryHints)
    {
        if (hint.certificateEndDate > checkedAt)
            info.verdictExpirationTime = std::min(info.verdictExpirationTime, hint.certificateEndDate);
    }
}

/// Otherwise the verdict could change while every status that the checker gave stays the same.
bool RestsOnStatusesAlone(const SignatureInfo& info) noexcept
{
    return info.trustFlags.Has(Signed) && !info.trustFlags.HasAny(Failure | Invalid | CheckedBySystem) &&
           !WasLeftToSystemTrustCheck(info);
}

/// The host keeps the blob without a checksum. A state that no check writes, one whose status its flags do not bear
/// or whose dates lie further ahead than a check sets them, is damaged, and keeping it could keep a trust never found.
bool CouldACheckHaveWritten(const ExtendedSignatureInfo& info, TimeValue now) noexcept
{
    return info.status == ToStatus(info.trustFlags) && info.recheckDate <= now + kMoratorium &&
           info.verdictExpirationTime <= info.recheckDate + kLongestVerdictLifetime;
}

} // namespace

ModuleSignatureProvider::ModuleSignatureProvider(
    CheckServices services, SignatureCheckFlags flags,
    vyr::intrusive_ptr<filesystem_services::IFileSignatureVerifier2> verifier)
    : services_(std::move(services)), tracer_(services_.tracer), signatureCheckFlags_(flags),
      verificationFlags_(ToVerificationFlags(flags)), fileSignatureVerifier_(std::move(verifier))
{}

vyr::result_t ModuleSignatureProvider::GetSignature(ExtendedSignatureInfo& info) const
{
    info = {};
    return GetSignature(CreateCaches(), verificationFlags_, info);
}

vyr::result_t ModuleSignatureProvider::UpdateSignature(ExtendedSignatureInfo& info) const
{
    VYR_TRACE_BEGIN(tracer_, Info, "Previous ExtendedSignatureInfo: " << StateText{info});
    if (!CouldACheckHaveWritten(info, services_.currentTimeProvider->GetCurrentTime()))
    {
        VYR_TRACE_ERROR(tracer_, "Signature state contradicts itself, ignoring it.");
        return GetSignature(info);
    }

    const StatusCaches caches = CreateCaches();
    if (signatureCheckFlags_.Has(SignatureCheckFlag::ReuseWexStatuses))
    {
        // The host keeps its blob after a failed request, so failing here would fail every retry too.
        if (const vyr::result_t result = PrepareWexStatuses(info, *caches.wexFallbackList); vyr::FAILED(result))
        {
            VYR_TRACE_ERROR(tracer_,
                            "Failed to deserialize signature state, ignoring it: " << vyr::FormatResult(result));
            return GetSignature(info);
        }
    }

    const Circumstances current = GetCircumstances();
    const RecheckConditions conditions(info, current);
    const RecheckDecision decision(tracer_, conditions, [&](bool& everythingUnchanged) {
        return TestForChanges(caches, conditions.cloudFlagsChanged, current, info, everythingUnchanged);
    });
    if (!decision.IsRecheckRequired())
    {
        decision.AdjustFlags(info.trustFlags);
        VYR_RETURN_END(tracer_, Info, vyr::sOK, "Recheck is not required.");
    }

    VYR_TRACE_INFO(tracer_, "Recheck is required.");
    if (conditions.failedOrNoVerdict)
        info.fileHash = {};
    VYR_RETURN_IF_FAILED(tracer_, GetSignature(caches, decision.AmendFlags(verificationFlags_), info),
                         "Failed to re-check");
    if (info.fileFormat != conditions.fileFormat)
        VYR_TRACE_INFO(tracer_,
                       "File format is changed! Prev=" << conditions.fileFormat << ", curr=" << info.fileFormat);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

StatusCaches ModuleSignatureProvider::CreateCaches() const
{
    IObjectsCreator& creator = GetObjectsCreator();
    return {creator.CreateCertificateStatusCache(tracer_), creator.CreateCertificateStatusCache(tracer_)};
}

Circumstances ModuleSignatureProvider::GetCircumstances() const
{
    Circumstances current{signatureCheckFlags_, verificationFlags_};
    VYR_TRACE_IF_FAILED(tracer_, Error, GetBaseVersion(services_.localCertificatesStore, current.baseVersion),
                        "Failed to get base version");
    VYR_TRACE_IF_FAILED(tracer_, Error,
                        GetBaseVersion(services_.localRootCertificatesStore, current.rootCertBaseVersion),
                        "Failed to get root base version");
    current.now = services_.currentTimeProvider->GetCurrentTime();
    return current;
}

vyr::result_t ModuleSignatureProvider::PrepareWexStatuses(const ExtendedSignatureInfo& previous,
                                                          ICertificateStatusCache& list) const
try
{
    CertificateStatuses statuses = ConvertHintsToStatuses(CollectWexHints(previous));
    VYR_TRACE_INFO(tracer_, "Prepare " << statuses.size() << " WEX statuses.");
    for (ExtendedCertificateStatusResult& status : statuses)
    {
        CertificateId id = DeserializeCertificateId(status.serializedCertificateId);
        VYR_TRACE_IF_FAILED(tracer_, Error, list.Set(std::move(id.value), std::move(status)));
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t ModuleSignatureProvider::TestForChanges(const StatusCaches& caches, bool cloudFlagsChanged,
                                                      const Circumstances& current,
                                                      const ExtendedSignatureInfo& previous,
                                                      bool& everythingUnchanged) const
{
    // These questions are not the verifier's: they build no chain, and they are no news for the statistics.
    CheckServices statusSources = services_;
    statusSources.localRootCertificatesStore.reset();
    statusSources.io.reset();
    statusSources.certificatesStatisticsSender.reset();

    const auto checker = GetObjectsCreator().CreateCertificateChecker(statusSources, caches, FileFormat::Unknown);
    vyr::intrusive_ptr<ICertificateCheckerInfo> checkerInfo;
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(checker, checkerInfo.put()));
    return IsEverythingUnchanged(tracer_, *checkerInfo, cloudFlagsChanged, current, previous, everythingUnchanged);
}

vyr::result_t ModuleSignatureProvider::GetSignature(const StatusCaches& caches, VerificationFlags flags,
                                                    ExtendedSignatureInfo& info) const
{
    VYR_TRACE_BEGIN(tracer_, Info, "verificationFlags = " << flags);
    const TimeValue start = services_.currentTimeProvider->GetCurrentTime();
    VerificationResult2 result;
    ExtendedSignatureInfo state;
    VYR_PASS_IF_FAILED(RunVerifier(caches, flags, info, result, state));
    RecordVerdict(std::move(result), state);
    VYR_PASS_IF_FAILED(RecordHints(caches, info, state));
    ExpireWithDatedStatuses(start, state);
    info = std::move(state);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

vyr::result_t ModuleSignatureProvider::RunVerifier(const StatusCaches& caches, VerificationFlags flags,
                                                   const ExtendedSignatureInfo& previous, VerificationResult2& result,
                                                   ExtendedSignatureInfo& info) const
{
    const auto checker = GetObjectsCreator().CreateCertificateChecker(services_, caches, previous.fileFormat);
    vyr::intrusive_ptr<ICertificateCheckerInfo> checkerInfo;
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(checker, checkerInfo.put()));

    const filesystem_services::VerificationSettings2 settings{{flags, previous.fileHash}, checker.get()};
    VYR_TRACE_INFO(tracer_, "File hash hint: " << FileHashText{settings.hashHint} << ", flags: " << flags);
    const vyr::result_t code = fileSignatureVerifier_->VerifySignatureByIo(services_.io.get(), &settings, &result);
    VYR_RETURN_IF_FAILED(tracer_, code, "IFileSignatureVerifier2::VerifySignatureByIo() failed.");
    VYR_RETURN_IF_FAILED(tracer_, checkerInfo->GetFileFormat(&info.fileFormat),
                         "Failed to get format of verified file");
    VYR_RETURN_IF_FAILED(tracer_, checkerInfo->GetSignatureExpirationTime(&info.signatureExpirationTime),
                         "Failed to get signature expiration time");

    const bool isSigned = result.flags.Has(Signed);
    VYR_TRACE_INFO(tracer_,
                   "Verification result: signed = " << isSigned << ", result = " << vyr::FormatResult(code)
                                                    << ", raw flags = " << vyr::text::format_hex8(result.flags.Bits()));
    VYR_TRACE_INFO(tracer_, "File hash: " << FileHashText{result.hashHint});
    if (isSigned)
    {
        SupplyThumbprint(result.signerKey);
        VYR_TRACE_INFO(tracer_, VerificationResultText{result});
    }
    return vyr::sOK;
}

void ModuleSignatureProvider::RecordVerdict(VerificationResult2 result, ExtendedSignatureInfo& info) const
{
    const TimeValue now = services_.currentTimeProvider->GetCurrentTime();
    info.status = ToStatus(result.flags);
    info.trustFlags = result.flags;
    info.recheckDate = now + kMoratorium;
    info.signatureCheckFlags = signatureCheckFlags_;
    if (!result.flags.Has(Failure))
        info.fileHash = std::move(result.hashHint);
    if (!result.flags.Has(Signed))
    {
        info.signatureExpirationTime = {};
        return;
    }

    TakeSigner(result, info);
    info.verdictExpirationTime = GetVerdictExpirationTime(now, info.signatureExpirationTime, result.verdictLifetime);
    if (result.flags.Has(NotChecked))
        return;
    VYR_TRACE_IF_FAILED(tracer_, Error, GetBaseVersion(services_.localCertificatesStore, info.baseVersion),
                        "Failed to get CertDB version");
    VYR_TRACE_IF_FAILED(tracer_, Error, GetBaseVersion(services_.localRootCertificatesStore, info.rootCertBaseVersion),
                        "Failed to get RootCertDB version");
}

vyr::result_t ModuleSignatureProvider::RecordHints(const StatusCaches& caches, const ExtendedSignatureInfo& previous,
                                                   ExtendedSignatureInfo& info) const
{
    if (RestsOnStatusesAlone(info))
    {
        CertificateStatuses statuses;
        VYR_RETURN_IF_FAILED(tracer_, caches.statusCache->TakeContent(&statuses));
        info.primaryHints = MakePrimaryHints(std::move(statuses));
    }

    CertificateStatuses cloudStatuses;
    VYR_RETURN_IF_FAILED(tracer_, caches.wexFallbackList->TakeContent(&cloudStatuses));
    info.shadowHints = MakeShadowHints(std::move(cloudStatuses), previous, info.primaryHints);
    return vyr::sOK;
}

} // namespace crypto::signature_checking::internal
