// Decides whether a module must be verified again, and traces why.
#pragma once

#include "recheck_conditions.h"

#include <vyr/tracer.h>

#include <functional>

namespace crypto::signature_checking::internal {

class RecheckDecision
{
public:
    /// Asks the sources again about the certificates on which the verdict rests. That may wait for the cloud, so it is
    /// called only when the decision depends on it.
    using UnchangedStateTest = std::function<vyr::result_t(bool& everythingUnchanged)>;

    RecheckDecision(vyr::ITracer* tracer, const RecheckConditions& conditions, const UnchangedStateTest& test);

    bool IsRecheckRequired() const;

    /// For a state that stands: makes its flags what a check with the present request would have given.
    void AdjustFlags(VerificationResultFlags& trustFlags) const;
    /// For a state that does not: the flags of the new verification.
    VerificationFlags AmendFlags(VerificationFlags flags) const noexcept;

private:
    enum class RecheckRule
    {
        Immediate,
        AfterVerdictExpiration,
        AfterMoratoriumOrVerdictExpiration,
        AfterMoratoriumAndVerdictExpiration,
    };

    void Choose(RecheckRule rule, const char* reason);

    void WeighSystemTrustCheck();
    void WeighKindOfSignature();
    void WeighCatalogSearch();
    void WeighVerdict(const UnchangedStateTest& test);
    void WeighVerdictWithHints(const UnchangedStateTest& test);
    void WeighVerdictWithoutHints();

    /// Traces the reason when there is nothing to do yet.
    bool IsDue(bool due, const char* reasonToWait) const;

    vyr::ITracer* const tracer_;
    const RecheckConditions conditions_;
    RecheckRule rule_ = RecheckRule::AfterMoratoriumAndVerdictExpiration;
    bool adjustSystemTrustFlags_ = false;
    bool adjustCatalogFlags_ = false;
};

} // namespace crypto::signature_checking::internal
