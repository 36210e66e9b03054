/*
 * Checks a certificate chain from the trust anchor down to the end entity and records the outcome
 * as flags on the elements and on the chain. ValidateCertificateChain reads the chain, passes its
 * elements to ProcessElement and writes the chain's flags last. In a chain of two or more, a
 * certificate is judged against the issuer name, name constraints, path length and policy state
 * left by those above it, so the order of the walk matters. A lone certificate gets a shorter set
 * of checks that uses none of this state.
 */
#include "validation/path_validator.h"

#include "validation/certificate_checks.h"
#include "validation/ev_metadata.h"

#include <crypto/asn1/der/oid_text.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <internal/crypto_provider/name_comparison.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

// Turns a failed operation into the flag instead of a result code, so callers have nothing to
// propagate. A flag that is already set, by an earlier failure or in the status read from the
// element, makes the call do nothing.
template <class Operation>
void InvokeIfFlagIsNotSetAndSetFlagOnFail(vyr::ITracer* tracer, ChainStatus& status, ChainError flag,
                                          const Operation& operation)
{
    const vyr::text::format_hex bit(ChainErrors(flag).Bits());
    if (status.errors.Has(flag))
    {
        VYR_TRACE_INFO(tracer, "Invoke is skipped, flag " << bit << " is already set.");
    }
    else if (const vyr::result_t result = operation(); vyr::FAILED(result))
    {
        status.errors.Set(flag);
        VYR_TRACE_ERROR(tracer, "Failed to invoke:" << vyr::FormatResult(result) << ", added flag:" << bit);
    }
}

std::optional<std::uint32_t> GetPathLengthConstraint(const ParsedCertificate& certificate)
{
    return certificate.basicConstraints ? certificate.basicConstraints->pathLen : std::nullopt;
}

} // namespace

// The policy validator is built from tracer_, which must stay declared before it because members
// are initialised in declaration order.
PathValidator::PathValidator(vyr::ITracer* tracer) : tracer_(CreateCryptTracer(tracer)), policyValidator_(tracer_) {}

vyr::result_t PathValidator::ValidateCertificateChain(ICertificateChain* chain, KeyPurpose purpose,
                                                      vyr::datetime::TimeValue time, PolicyList* validPolicies)
try
{
    if (!chain)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "null chain");
    purpose_ = purpose;
    time_ = time;

    ChainStatus status;
    Elements elements;
    // The status starts from the flags the chain already carries, so new findings add to them. If
    // a later step fails, the chain's flags are not written, though elements processed by then
    // already have theirs.
    VYR_RETURN_IF_FAILED(tracer_, chain->GetChainStatusFlags(&status));
    VYR_RETURN_IF_FAILED(tracer_, ReadElements(*chain, elements));
    VYR_RETURN_IF_FAILED(tracer_, ValidateElements(elements, status, validPolicies));
    return chain->SetChainStatusFlags(status);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t PathValidator::ReadElements(ICertificateChain& chain, Elements& elements) const
{
    std::uint32_t count = 0;
    VYR_PASS_IF_FAILED(chain.GetCertificatesCount(&count));
    elements.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
        VYR_PASS_IF_FAILED(chain.GetCertificate(i, elements[i].put()));
    return vyr::sOK;
}

vyr::result_t PathValidator::ValidateElements(const Elements& elements, ChainStatus& status, PolicyList* validPolicies)
{
    VYR_TRACE_INFO(tracer_, "chainSize=" << elements.size() << ", purpose=" << purpose_ << ", time=" << time_);
    if (elements.empty())
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument);
    // Names, path length and policies are not checked for a lone certificate; the extended
    // validation flag is not set here and validPolicies is left untouched.
    if (elements.size() == 1)
    {
        VYR_PASS_IF_FAILED(ProcessElement(*elements.front(), Role::Single, status));
        VYR_TRACE_INFO(tracer_, "Single certificate, chainStatus=" << status);
        return vyr::sOK;
    }

    VYR_PASS_IF_FAILED(ValidatePath(elements, status));
    const PolicyList& policies = policyValidator_.GetValidPolicies();
    for (size_t i = 0; i < policies.size(); ++i)
        VYR_TRACE_DEBUG(tracer_, "ResultPolicy #" << i << ": " << asn1::der::OidToString(policies[i]));
    // Must follow ValidatePath, which fills both arguments. The fingerprint stays empty if the
    // anchor could not be parsed, and the policies if the end entity could not.
    if (ExtendedValidationMetadata(tracer_).IsCertificateChainEv(trustAnchorFingerprint_, policies))
        status.infos.Set(ChainInfo::ExtendedValidation);
    if (validPolicies)
        *validPolicies = policies;

    VYR_TRACE_INFO(tracer_, "chainStatus=" << status);
    return vyr::sOK;
}

vyr::result_t PathValidator::ValidatePath(const Elements& elements, ChainStatus& status)
{
    // Needs at least two elements, or the loop's start value below would wrap round. For four
    // elements the length is 3, and the walk takes element 3 as the anchor, 2 and 1 as
    // intermediates and 0 as the end entity. For two, the loop body does not run.
    const auto pathLength = static_cast<std::uint32_t>(elements.size() - 1);
    maxPathLength_ = pathLength;
    nameConstraints_.clear();
    workingIssuerName_.clear();
    trustAnchorFingerprint_.clear();
    policyValidator_.Initialize(pathLength);

    VYR_PASS_IF_FAILED(ProcessElement(*elements.back(), Role::TrustAnchor, status));
    for (std::uint32_t i = pathLength - 1; i > 0; --i)
        VYR_PASS_IF_FAILED(ProcessElement(*elements[i], Role::Intermediate, status));
    return ProcessElement(*elements.front(), Role::EndEntity, status);
}

vyr::result_t PathValidator::ProcessElement(ICertificateInChain& element, Role role, ChainStatus& chainStatus)
{
    // Each element has its own status, so a flag raised by one certificate does not make the
    // flag-guarded checks skip the next. The chain gets the union.
    ChainStatus status;
    VYR_RETURN_IF_FAILED(tracer_, element.GetStatusFlags(&status));

    std::unique_ptr<ParsedCertificate> parsed;
    VYR_TRACE_IF_FAILED(tracer_, Warning, ParsedCertificate::Create(tracer_, &element, &parsed),
                        "ParsedCertificate::Create() failed.");
    // A certificate that cannot be parsed is flagged and the walk goes on, but the shared state
    // stays as it was: the next one is still compared with the issuer name set before it.
    if (parsed)
        VYR_RETURN_IF_FAILED(tracer_, ProcessCertificate(*parsed, role, status));
    else
        status.errors.Set(ChainError::InvalidExtension);

    VYR_RETURN_IF_FAILED(tracer_, element.SetStatusFlags(status));
    chainStatus |= status;
    return vyr::sOK;
}

vyr::result_t PathValidator::ProcessCertificate(ParsedCertificate& certificate, Role role, ChainStatus& status)
{
    if (role == Role::Single)
        return ProcessSingleCertChain(certificate, status);
    if (role == Role::TrustAnchor)
    {
        VYR_PASS_IF_FAILED(ProcessRootCertificate(certificate, status));
        return certificate.certificate->GetThumbprint(HashType::Sha256, &trustAnchorFingerprint_);
    }

    const bool isLast = role == Role::EndEntity;
    // The checks come before the state update, so a CA is measured against the name constraints
    // from above, and its own bind only the certificates below it.
    VYR_PASS_IF_FAILED(BasicCertificateProcessing(certificate, isLast, status));
    if (isLast)
        WrapUp(certificate, status);
    else
        PrepareForNextCertificate(certificate, status);
    return vyr::sOK;
}

vyr::result_t PathValidator::ProcessSingleCertChain(const ParsedCertificate& certificate, ChainStatus& status) const
{
    const CertificateHelper checker(tracer_, certificate);
    checker.VerifyValidityPeriod(time_, status);
    checker.VerifyKeyUsage(purpose_, status);
    VYR_RETURN_IF_FAILED(tracer_, checker.VerifyExtendedKeyUsage(purpose_, status));
    checker.VerifySignatureAlgorithmStrength(status);
    checker.VerifyCriticalExtensions(status);
    return vyr::sOK;
}

/// RFC 5280 §6.1.2.
vyr::result_t PathValidator::ProcessRootCertificate(const ParsedCertificate& anchor, ChainStatus& status)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    VYR_RETURN_IF_FAILED(tracer_, ApplyTrustAnchorConstraints(anchor, status));
    workingIssuerName_ = anchor.subject;
    CertificateHelper(tracer_, anchor).VerifySignatureAlgorithmStrength(status);
    VYR_RETURN_AT(tracer_, Info, vyr::sOK);
}

vyr::result_t PathValidator::ApplyTrustAnchorConstraints(const ParsedCertificate& anchor, ChainStatus& status)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const CertificateHelper checker(tracer_, anchor);
    checker.VerifyValidityPeriod(time_, status);
    VYR_RETURN_IF_FAILED(tracer_, checker.VerifyExtendedKeyUsage(purpose_, status));
    CollectNameConstraints(anchor, status);
    // The anchor's own limit replaces the start value from ValidatePath; without one, that value
    // stays. After a limit of 0, the first intermediate that is not self-issued is flagged in
    // ConsumePathLength.
    maxPathLength_ = GetPathLengthConstraint(anchor).value_or(maxPathLength_);
    checker.VerifyCriticalExtensions(status);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

/// RFC 5280 §6.1.3.
vyr::result_t PathValidator::BasicCertificateProcessing(ParsedCertificate& certificate, bool isLast,
                                                        ChainStatus& status)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const CertificateHelper checker(tracer_, certificate);
    checker.VerifySignatureAlgorithmStrength(status);
    checker.VerifyValidityPeriod(time_, status);
    if (!AreNamesEqual(certificate.issuer, workingIssuerName_))
        status.errors.Set(ChainError::InvalidName);

    // Self-issued intermediates are exempt from name constraints, but the end entity is not, even
    // when it is self-issued. After the first violated constraint the flag is set and the others
    // are skipped.
    if (!certificate.isSelfIssued || isLast)
    {
        for (const NameConstraint& constraint : nameConstraints_)
        {
            InvokeIfFlagIsNotSetAndSetFlagOnFail(tracer_, status, ChainError::InvalidNameConstraints, [&] {
                return constraint.IsPermittedCert(certificate, isLast, status);
            });
        }
    }

    policyValidator_.OnBasicCertificateProcessing(certificate, isLast, status.errors);
    VYR_RETURN_IF_FAILED(tracer_, checker.VerifyExtendedKeyUsage(purpose_, status));
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

/// RFC 5280 §6.1.4.
void PathValidator::PrepareForNextCertificate(const ParsedCertificate& certificate, ChainStatus& status)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    // Mappings are handled before OnPrepareForNextCertificate changes the counters, so an
    // inhibitPolicyMapping of 0 in this certificate affects those below it and not its own
    // mappings.
    policyValidator_.ProcessPolicyMappings(certificate, status.errors);
    workingIssuerName_ = certificate.subject;
    CollectNameConstraints(certificate, status);
    policyValidator_.OnPrepareForNextCertificate(certificate);
    ConsumePathLength(certificate, status);

    const CertificateHelper checker(tracer_, certificate);
    checker.VerifyMayIssueCertificates(status);
    checker.VerifyCriticalExtensions(status);
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

/// RFC 5280 §6.1.5.
void PathValidator::WrapUp(const ParsedCertificate& certificate, ChainStatus& status)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    policyValidator_.OnWrapUp(certificate, status.errors);

    const CertificateHelper checker(tracer_, certificate);
    checker.VerifyCriticalExtensions(status);
    checker.VerifyKeyUsage(purpose_, status);
    checker.VerifyCaBitsConsistency(status);
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

void PathValidator::CollectNameConstraints(const ParsedCertificate& certificate, ChainStatus& status)
{
    // Constraints are added and never replaced, so a lower CA cannot loosen what a higher one
    // imposed. The operation returns success, so it is used here for the skip: a certificate
    // already flagged contributes no constraints.
    InvokeIfFlagIsNotSetAndSetFlagOnFail(tracer_, status, ChainError::InvalidNameConstraints, [&] {
        if (certificate.nameConstraints)
            nameConstraints_.emplace_back(tracer_, *certificate.nameConstraints);
        return vyr::sOK;
    });
}

/// RFC 5280 §6.1.4 (l) and (m).
void PathValidator::ConsumePathLength(const ParsedCertificate& certificate, ChainStatus& status)
{
    // This certificate is counted before its own limit applies, since pathLen covers only the
    // intermediates below it. With three certificates below an anchor without a limit, the budget
    // starts at 3; a first CA with pathLen 0 takes it to 2 and then to 0, and a second CA that is
    // not self-issued is flagged. The test for 0 also keeps the unsigned counter from wrapping.
    if (!certificate.isSelfIssued)
    {
        if (maxPathLength_ == 0)
            status.errors.Set(ChainError::InvalidBasicConstraints);
        else
            --maxPathLength_;
    }
    maxPathLength_ = std::min(maxPathLength_, GetPathLengthConstraint(certificate).value_or(maxPathLength_));
}

} // namespace crypto::crypto_provider::certificate
