/*
 * Tracks which certificate policies remain valid down a chain, using one tree level that is
 * rebuilt at each certificate and three counters that tell how soon a restriction takes hold, 0
 * meaning that it is in force. Initialize comes first. Each CA then goes through
 * OnBasicCertificateProcessing, ProcessPolicyMappings and OnPrepareForNextCertificate in that
 * order, and the end entity through OnBasicCertificateProcessing and OnWrapUp, which publishes the
 * result.
 */
#include "validation/policy_validator.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

using asn1::der::certificate_policies::AnyPolicy;

void CountDown(std::uint32_t& counter)
{
    if (counter != 0)
        --counter;
}

void LowerTo(std::uint32_t& counter, std::optional<std::uint32_t> limit)
{
    counter = std::min(counter, limit.value_or(counter));
}

bool MapsAnyPolicy(const PolicyMapping& mapping)
{
    return mapping.issuerDomainPolicy == AnyPolicy() || mapping.subjectDomainPolicy == AnyPolicy();
}

/// Views of all that the level's nodes expect.
std::set<vyr::ByteRange> CollectExpectedPolicies(const PolicyLevel& level)
{
    std::set<vyr::ByteRange> expected;
    for (const PolicyNode& node : level.Nodes())
        expected.insert(node.expectedPolicySet.begin(), node.expectedPolicySet.end());
    return expected;
}

} // namespace

void PolicyValidator::Initialize(std::uint32_t pathLength)
{
    tree_ = {};
    tree_.Add(AnyPolicy());
    validPolicies_.clear();
    // One more than the path length, so counting down alone never reaches 0: for a length of 3,
    // two CAs and the wrap-up take explicitPolicy_ from 4 to 1. It takes a certificate's own
    // constraints to bring a restriction into force.
    explicitPolicy_ = inhibitAnyPolicy_ = policyMapping_ = pathLength + 1;
}

void PolicyValidator::OnBasicCertificateProcessing(const ParsedCertificate& certificate, bool isLast,
                                                   ChainErrors& errors)
{
    const bool anyPolicyAllowed = inhibitAnyPolicy_ != 0 || (!isLast && certificate.isSelfIssued);
    if (certificate.certificatePolicies)
        VerifyCertificatePolicies(*certificate.certificatePolicies, anyPolicyAllowed);
    else
        tree_ = {};

    if (LacksRequiredPolicy())
        errors.Set(ChainError::InvalidPolicyConstraints);
}

void PolicyValidator::VerifyCertificatePolicies(const vyr::vector_t<PolicyInformation>& policies, bool anyPolicyAllowed)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    // The new level is built from nothing, while previous must outlive expected, which holds views
    // into its nodes.
    const PolicyLevel previous = std::exchange(tree_, {});
    const std::set<vyr::ByteRange> expected = CollectExpectedPolicies(previous);

    bool assertsAnyPolicy = false;
    for (const PolicyInformation& policy : policies)
    {
        if (policy.policyIdentifier == AnyPolicy())
            assertsAnyPolicy = true;
        else if (expected.contains(policy.policyIdentifier) || previous.Contains(AnyPolicy()))
            tree_.Add(policy.policyIdentifier);
    }

    // This is the only way anyPolicy itself passes to the next level, through the expected set of
    // its own node. Policies the certificate also named get no second node, as Add returns the
    // existing one.
    if (assertsAnyPolicy && anyPolicyAllowed)
    {
        for (const PolicyNode& node : previous.Nodes())
        {
            for (const vyr::Bytes& policy : node.expectedPolicySet)
                tree_.Add(policy);
        }
    }
    VYR_TRACE_RETURN(tracer_, vyr::sOK);
}

void PolicyValidator::ProcessPolicyMappings(const ParsedCertificate& certificate, ChainErrors& errors)
{
    if (!certificate.policyMappings)
        return;

    const auto& mappings = *certificate.policyMappings;
    if (std::any_of(mappings.begin(), mappings.end(), MapsAnyPolicy))
    {
        tree_ = {};
        errors.Set(ChainError::InvalidExtension);
    }
    else if (policyMapping_ != 0)
    {
        ApplyMappings(mappings);
    }
    else
    {
        for (const PolicyMapping& mapping : mappings)
            tree_.Remove(mapping.issuerDomainPolicy);
    }
}

void PolicyValidator::ApplyMappings(const vyr::vector_t<PolicyMapping>& mappings)
{
    // Grouped first because the assignment below replaces a node's whole expected set: mappings of
    // A to X and A to Y must give {X, Y}, not just the later one.
    std::map<vyr::ByteRange, PolicySet> equivalents;
    for (const PolicyMapping& mapping : mappings)
        equivalents[mapping.issuerDomainPolicy].emplace(mapping.subjectDomainPolicy);

    for (auto& [issuerPolicy, subjectPolicies] : equivalents)
    {
        if (tree_.Contains(issuerPolicy) || tree_.Contains(AnyPolicy()))
            tree_.Add(issuerPolicy).expectedPolicySet = std::move(subjectPolicies);
    }
}

void PolicyValidator::OnPrepareForNextCertificate(const ParsedCertificate& certificate)
{
    // Counting down comes before lowering, so a limit is not used up by the certificate that
    // states it. A counter of 4 becomes 3, a requireExplicitPolicy of 1 makes it 1, and the next
    // CA that is not self-issued takes it to 0.
    if (!certificate.isSelfIssued)
    {
        CountDown(explicitPolicy_);
        CountDown(policyMapping_);
        CountDown(inhibitAnyPolicy_);
    }
    if (const auto& constraints = certificate.policyConstraints)
    {
        LowerTo(explicitPolicy_, constraints->requireExplicitPolicy);
        LowerTo(policyMapping_, constraints->inhibitPolicyMapping);
    }
    LowerTo(inhibitAnyPolicy_, certificate.inhibitAnyPolicy);
}

void PolicyValidator::OnWrapUp(const ParsedCertificate& certificate, ChainErrors& errors)
{
    CountDown(explicitPolicy_);
    // An absent value does not compare equal to 0, and a larger one has no effect, as no
    // certificate follows.
    if (certificate.policyConstraints && certificate.policyConstraints->requireExplicitPolicy == 0U)
        explicitPolicy_ = 0;
    if (LacksRequiredPolicy())
        errors.Set(ChainError::NoIssuanceChainPolicy);

    for (const PolicyNode& node : tree_.Nodes())
        validPolicies_.push_back(node.validPolicy);
    tree_ = {};
}

} // namespace crypto::crypto_provider::certificate
