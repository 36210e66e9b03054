#include "chain_verifier/chain_status_map.h"

namespace crypto::chain_verifier {
namespace {

using crypto_provider::ChainError;

struct FlagResult
{
    ChainError flag;
    ChainResult result;
};

/// Every other flag gives Unspecified.
constexpr FlagResult kFlagResults[] = {
    {ChainError::NotTimeValid, ChainResult::NotTimeValid},
    {ChainError::NotTimeNested, ChainResult::NotTimeNested},
    {ChainError::Revoked, ChainResult::Revoked},
    {ChainError::NotSignatureValid, ChainResult::NotSignatureValid},
    {ChainError::NotValidForUsage, ChainResult::NotValidForUsage},
    {ChainError::UntrustedRoot, ChainResult::UntrustedRoot},
    {ChainError::RevocationStatusUnknown, ChainResult::RevocationStatusUnknown},
    {ChainError::InvalidExtension, ChainResult::InvalidExtension},
    {ChainError::InvalidPolicyConstraints, ChainResult::InvalidPolicyConstraints},
    {ChainError::InvalidBasicConstraints, ChainResult::InvalidBasicConstraints},
    {ChainError::InvalidNameConstraints, ChainResult::InvalidNameConstraints},
    {ChainError::NotSupportedNameConstraint, ChainResult::NotSupportedNameConstraint},
    {ChainError::NotDefinedNameConstraint, ChainResult::NotDefinedNameConstraint},
    {ChainError::NotPermittedNameConstraint, ChainResult::NameConstraintViolated},
    {ChainError::ExcludedNameConstraint, ChainResult::NameConstraintViolated},
    {ChainError::PartialChain, ChainResult::PartialChain},
    {ChainError::WeakSignature, ChainResult::WeakSignature},
    {ChainError::OfflineRevocation, ChainResult::OfflineRevocation},
    {ChainError::NoIssuanceChainPolicy, ChainResult::NoIssuanceChainPolicy},
    {ChainError::NotSupportedCriticalExt, ChainResult::InvalidExtension},
    {ChainError::InvalidName, ChainResult::InvalidName},
    {ChainError::InconsistentCaBits, ChainResult::InvalidBasicConstraints},
};

/// From the least to the most severe.
enum class Severity
{
    WeakSignature,
    RevocationUnchecked,
    Invalid,
    UntrustedRoot,
    PartialChain,
};

Severity GetSeverity(ChainResult result) noexcept
{
    switch (result)
    {
    case ChainResult::WeakSignature:
        return Severity::WeakSignature;
    case ChainResult::RevocationStatusUnknown:
    case ChainResult::OfflineRevocation:
        return Severity::RevocationUnchecked;
    case ChainResult::UntrustedRoot:
        return Severity::UntrustedRoot;
    case ChainResult::PartialChain:
        return Severity::PartialChain;
    default:
        return Severity::Invalid;
    }
}

ChainResult MapFlag(ChainError flag) noexcept
{
    for (const FlagResult& row : kFlagResults)
    {
        if (row.flag == flag)
            return row.result;
    }
    return ChainResult::Unspecified;
}

/// There must be at least one error.
ChainResult MapErrors(crypto_provider::ChainErrors errors) noexcept
{
    ChainResult worst = ChainResult::WeakSignature;
    for (std::uint64_t bit = 1; bit != 0; bit <<= 1)
    {
        const auto flag = static_cast<ChainError>(bit);
        if (errors.Has(flag) && GetSeverity(MapFlag(flag)) > GetSeverity(worst))
            worst = MapFlag(flag);
    }
    return worst;
}

} // namespace

ChainResult MapChainStatusToResult(crypto_provider::ChainStatus status, std::size_t chainLength) noexcept
{
    if (status.errors)
    {
        const ChainResult result = MapErrors(status.errors);
        return result == ChainResult::UntrustedRoot && chainLength <= 1 ? ChainResult::SelfSigned : result;
    }
    if (chainLength == 0)
        return ChainResult::Unspecified;
    return status.infos.Has(crypto_provider::ChainInfo::ExtendedValidation) ? ChainResult::TrustedExtendedValidation
                                                                            : ChainResult::Trusted;
}

} // namespace crypto::chain_verifier
