#include "recheck_decision.h"

#include <vyr/trace.h>

namespace crypto::signature_checking::internal {

using enum VerificationResultFlag;

RecheckDecision::RecheckDecision(vyr::ITracer* tracer, const RecheckConditions& conditions,
                                 const UnchangedStateTest& test)
    : tracer_(tracer), conditions_(conditions)
{
    VYR_TRACE_INFO(tracer_, conditions_);
    WeighSystemTrustCheck();
    WeighKindOfSignature();
    if (rule_ != RecheckRule::Immediate)
        WeighCatalogSearch();
    if (rule_ != RecheckRule::Immediate)
        WeighVerdict(test);
}

bool RecheckDecision::IsRecheckRequired() const
{
    switch (rule_)
    {
    case RecheckRule::AfterMoratoriumAndVerdictExpiration:
        VYR_TRACE_INFO(tracer_, "Recheck is required after both moratorium and verdict expiration elapsed!");
        return IsDue(conditions_.moratoriumElapsed, "Moratorium is not elapsed.") &&
               IsDue(conditions_.verdictExpired, "Verdict is not expired.");
    case RecheckRule::AfterMoratoriumOrVerdictExpiration:
        VYR_TRACE_INFO(tracer_, "Recheck is required after either moratorium or verdict expiration elapsed!");
        return IsDue(conditions_.moratoriumElapsed || conditions_.verdictExpired,
                     "Moratorium and verdict expiration are not elapsed.");
    case RecheckRule::AfterVerdictExpiration:
        VYR_TRACE_INFO(tracer_, "Recheck is required after verdict expiration!");
        return IsDue(conditions_.verdictExpired, "Verdict is not expired.");
    case RecheckRule::Immediate:
        break;
    }
    VYR_TRACE_INFO(tracer_, "Immediate recheck is required!");
    return true;
}

void RecheckDecision::AdjustFlags(VerificationResultFlags& trustFlags) const
{
    if (adjustSystemTrustFlags_)
    {
        VYR_TRACE_INFO(tracer_, "SystemTrustCheckSkipped flag adjusted.");
        trustFlags.Clear(Embedded).Set(SystemTrustCheckSkipped);
    }
    if (adjustCatalogFlags_)
    {
        VYR_TRACE_INFO(tracer_, "CatalogSearchSkipped flag adjusted.");
        trustFlags.Clear(Catalog).Set(CatalogSearchSkipped);
    }
}

VerificationFlags RecheckDecision::AmendFlags(VerificationFlags flags) const noexcept
{
    if (conditions_.customSignature)
        flags.Set(VerificationFlag::RecheckCustomSignature);

    // The file is taken to be the same, so a complete check that found no embedded signature need not look again.
    const bool wasComplete =
        !conditions_.failedOrNoVerdict && !conditions_.invalid && !conditions_.systemTrustCheckSkipped;
    if (wasComplete && !conditions_.trustFlags.Has(Embedded))
        flags.Set(VerificationFlag::DontLookupEmbeddedSignature);
    return flags;
}

void RecheckDecision::Choose(RecheckRule rule, const char* reason)
{
    rule_ = rule;
    VYR_TRACE_DEBUG(tracer_, reason);
}

void RecheckDecision::WeighSystemTrustCheck()
{
    if (conditions_.systemTrustCheckAllowedNow && conditions_.systemTrustCheckSkipped)
        return Choose(RecheckRule::Immediate,
                      "System trust check skipped before is allowed now. Immediate re-check is required!");
    if (conditions_.systemTrustCheckAllowedNow || !conditions_.systemTrustCheckUsed)
        return;

    if (conditions_.trustFlags.HasAll(Trusted | Embedded) && !conditions_.trustFlags.Has(Catalog))
        return Choose(RecheckRule::Immediate,
                      "System trust check used before is disabled now. Immediate re-check is required!");
    VYR_TRACE_DEBUG(tracer_, "System trust check not used before is disabled now. Immediate re-check is NOT required.");
    adjustSystemTrustFlags_ = true;
}

void RecheckDecision::WeighKindOfSignature()
{
    if (conditions_.customSignature)
        Choose(RecheckRule::Immediate, "Custom signature. Immediate re-check is required!");
    if (conditions_.hashCalculationSkipped && !conditions_.hashCalculationDisabledNow)
        Choose(RecheckRule::Immediate, "Embedded signature hash calculation was skipped before, bur required now. "
                                       "Immediate re-check is required!");
}

void RecheckDecision::WeighCatalogSearch()
{
    if (conditions_.catalogSearchAllowedNow && conditions_.catalogSearchSkipped)
        return Choose(RecheckRule::Immediate,
                      "Catalog search skipped before is allowed now. Immediate re-check is required!");
    if (conditions_.catalogSearchAllowedNow || conditions_.catalogSearchSkipped)
        return;

    if (!conditions_.trustFlags.Has(Trusted))
    {
        VYR_TRACE_DEBUG(tracer_,
                        "Catalog search disabled now, but verdict was untrusted. Immediate re-check is NOT required.");
        adjustCatalogFlags_ = true;
    }
    else if (conditions_.trustFlags.Has(Catalog))
    {
        Choose(RecheckRule::Immediate,
               "Catalog search disabled now, and verdict was trusted by catalog. Immediate re-check is required.");
    }
}

void RecheckDecision::WeighVerdict(const UnchangedStateTest& test)
{
    if (conditions_.failedOrNoVerdict || conditions_.invalid)
        return;
    if (!conditions_.isSigned)
        VYR_TRACE_DEBUG(tracer_,
                        "Requested re-check of unsigned file, so skip re-check until moratorium is not expired");
    else if (conditions_.emptyPrimaryHints)
        WeighVerdictWithoutHints();
    else
        WeighVerdictWithHints(test);
}

void RecheckDecision::WeighVerdictWithHints(const UnchangedStateTest& test)
{
    if (conditions_.noCheckRequiredNow)
        return Choose(rule_, "Requested 'signer info only' after 'real signature check', so skip re-check until "
                             "verdict is not expired.");

    bool unchanged = false;
    const vyr::result_t result = test(unchanged);
    VYR_TRACE_IF_FAILED(tracer_, Error, result, "Failed to confirm no-changes");
    // What cannot be confirmed counts as changed, or a stale verdict would stand until it expires.
    if (vyr::SUCCEEDED(result) && unchanged)
        Choose(RecheckRule::AfterVerdictExpiration, "Certificate statuses are NOT changed. So skip re-check until "
                                                    "verdict is not expired or moratorium is not elapsed");
    else
        Choose(RecheckRule::Immediate, "Certificate statuses are changed! Immediate re-check is required!");
}

void RecheckDecision::WeighVerdictWithoutHints()
{
    if (conditions_.noCheckPerformedBefore && conditions_.noCheckRequiredNow)
        return Choose(RecheckRule::AfterVerdictExpiration, "Requested 'signer info only' after 'signer info only', so "
                                                           "skip re-check until verdict is not expired");
    if (conditions_.noCheckPerformedBefore)
        return Choose(RecheckRule::Immediate,
                      "Requested 'real signature check' after 'signer info only', so re-check now!");
    if (conditions_.noCheckRequiredNow)
        return Choose(rule_,
                      "Requested 'signer info' after 'signer info', so skip re-check until verdict is not expired.");
    if (conditions_.databasesChanged)
        return Choose(RecheckRule::Immediate, "Requested re-check of 'real signature check'. Databases are changed, so "
                                              "immediate re-check is required! ");
    if (!conditions_.emptyShadowHints && conditions_.reuseNow)
        return Choose(RecheckRule::Immediate, "Requested re-check of 'real signature check'. WEX shadow hints exist, "
                                              "reuse of WEX statuses enabled, so immediate re-check is required! ");

    if (conditions_.cloudFlagsChanged)
        VYR_TRACE_DEBUG(tracer_, "Ignore UseWexReputation/ReuseWexStatuses change for system depending verdict.");
    Choose(RecheckRule::AfterMoratoriumOrVerdictExpiration,
           "Requested re-check of 'real signature check', Databases are not changed, so skip re-check until "
           "moratorium is not expired");
}

bool RecheckDecision::IsDue(bool due, const char* reasonToWait) const
{
    if (!due)
        VYR_TRACE_INFO(tracer_, reasonToWait);
    return due;
}

} // namespace crypto::signature_checking::internal
