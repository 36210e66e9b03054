/*
 * Reduces the error flags of a chain to one result code: the rules are tried from the top and the
 * first that shares a flag with the chain decides. ValidatePath first runs a validator, which
 * leaves its findings in the chain, then reads them back and judges them the same way. The info
 * flags play no part.
 */
#include "common/chain_verdict.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::common {
namespace {

using enum ChainError;

// One flag of the set is enough for the rule to apply.
struct VerdictRule
{
    ChainErrors errors;
    vyr::result_t verdict;
};

// Gravest first. Expiry comes last because callers may forgive it, and with it whatever it would hide.
constexpr VerdictRule kVerdictRules[] = {
    {NotSignatureValid | CtlIsNotSignatureValid, ProviderResult::CertificateInvalid},
    {Revoked | ExplicitDistrust, ProviderResult::Revoked},
    {UntrustedRoot | PartialChain, ProviderResult::Untrusted},
    {NotValidForUsage | CtlIsNotValidForUsage, ProviderResult::CertificateInvalid},
    {InvalidNameConstraints | NotSupportedNameConstraint | NotDefinedNameConstraint | NotPermittedNameConstraint |
         ExcludedNameConstraint,
     ProviderResult::CertificateInvalid},
    {InvalidPolicyConstraints | NoIssuanceChainPolicy, ProviderResult::CertificateInvalid},
    {InvalidBasicConstraints | NotSupportedCriticalExt | InvalidName, ProviderResult::CertificateInvalid},
    // A certificate that does not parse has escaped every other check.
    {InvalidExtension, ProviderResult::CertificateInvalid},
    {NotTimeValid | CtlIsNotTimeValid, ProviderResult::Expired},
};

} // namespace

vyr::result_t GetChainVerdict(const ChainStatus& status) noexcept
{
    // With UntrustedRoot and NotTimeValid both set, the first two rules do not match and the third
    // gives Untrusted, so Expired is not reached.
    for (const VerdictRule& rule : kVerdictRules)
    {
        if (status.errors.HasAny(rule.errors))
            return rule.verdict;
    }
    // Errors that appear in no rule, such as RevocationStatusUnknown and OfflineRevocation, end
    // here too.
    return vyr::sOK;
}

vyr::result_t ValidatePath(vyr::ITracer* tracer, ICertificatePathValidator& validator, ICertificateChain& chain,
                           KeyPurpose purpose, vyr::datetime::TimeValue time)
{
    // Success here means that the validator ran, not that the path is good; that is read from the
    // status below.
    VYR_RETURN_IF_FAILED(tracer, validator.ValidateCertificateChain(&chain, purpose, time, nullptr));
    ChainStatus status;
    VYR_RETURN_IF_FAILED(tracer, chain.GetChainStatusFlags(&status));
    return GetChainVerdict(status);
}

} // namespace crypto::crypto_provider::common
