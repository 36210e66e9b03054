/*
 * Writes chain errors, chain infos and a whole chain status to a text stream as readable names.
 * The errors and the infos have a table apiece that pairs a flag with its text, and the operator
 * for each type hands its raw bits and that table to NamedFlags. The operator for ChainStatus goes
 * through the other two, so a trace of a status takes its words from both tables.
 */
#include "flag_names.h"

#include <crypto/crypto_provider/chain_status.h>

namespace crypto::crypto_provider {
namespace {

// The rows are written by hand and nothing here checks them against ChainError, so a flag added
// there needs a row of its own to be named.
constexpr FlagName kErrorNames[] = {
    {ChainError::NotTimeValid, "NotTimeValid"},
    {ChainError::NotTimeNested, "NotTimeNested"},
    {ChainError::Revoked, "Revoked"},
    {ChainError::NotSignatureValid, "NotSignatureValid"},
    {ChainError::NotValidForUsage, "NotValidForUsage"},
    {ChainError::UntrustedRoot, "UntrustedRoot"},
    {ChainError::RevocationStatusUnknown, "RevocationStatusUnknown"},
    {ChainError::Cyclic, "Cyclic"},
    {ChainError::InvalidExtension, "InvalidExtension"},
    {ChainError::InvalidPolicyConstraints, "InvalidPolicyConstraints"},
    {ChainError::InvalidBasicConstraints, "InvalidBasicConstraints"},
    {ChainError::InvalidNameConstraints, "InvalidNameConstraints"},
    {ChainError::NotSupportedNameConstraint, "NotSupportedNameConstraint"},
    {ChainError::NotDefinedNameConstraint, "NotDefinedNameConstraint"},
    {ChainError::NotPermittedNameConstraint, "NotPermittedNameConstraint"},
    {ChainError::ExcludedNameConstraint, "ExcludedNameConstraint"},
    {ChainError::PartialChain, "PartialChain"},
    {ChainError::CtlIsNotTimeValid, "CtlIsNotTimeValid"},
    {ChainError::CtlIsNotSignatureValid, "CtlIsNotSignatureValid"},
    {ChainError::CtlIsNotValidForUsage, "CtlIsNotValidForUsage"},
    {ChainError::WeakSignature, "WeakSignature"},
    {ChainError::WeakHygiene, "WeakHygiene"},
    {ChainError::OfflineRevocation, "OfflineRevocation"},
    {ChainError::NoIssuanceChainPolicy, "NoIssuanceChainPolicy"},
    {ChainError::ExplicitDistrust, "ExplicitDistrust"},
    {ChainError::NotSupportedCriticalExt, "NotSupportedCriticalExt"},
    {ChainError::InvalidName, "InvalidName"},
    {ChainError::InconsistentCaBits, "InconsistentCaBits"},
    {ChainError::UntrustedByQel, "UntrustedByQel"},
};

// Kept apart from the error table because NamedFlags receives bare bits: an info bit looked up
// among the errors could come out under an error's name.
constexpr FlagName kInfoNames[] = {
    {ChainInfo::ExtendedValidation, "ExtendedValidation"},
    {ChainInfo::TrustedByQel, "TrustedByQel"},
};

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, ChainErrors errors)
{
    return stream << NamedFlags{errors.Bits(), kErrorNames};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, ChainInfos infos)
{
    return stream << NamedFlags{infos.Bits(), kInfoNames};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const ChainStatus& status)
{
    // Both parts are written even when one of them has no flag set, so the shape of the line stays
    // the same.
    return stream << "{error=" << status.errors << ", info=" << status.infos << "}";
}

} // namespace crypto::crypto_provider
