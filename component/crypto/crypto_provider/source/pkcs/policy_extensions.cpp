// The extensions on certificate policies (RFC 5280 §4.2.1.4, §4.2.1.5, §4.2.1.11, §4.2.1.14).

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/structure_readers.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

using asn1::der::OidToString;

constexpr FieldPath kPolicyInformationPath = "CertificatePolicies::PolicyInformation";

// Traces the finished list only; ParseCertificatePolicies calls it once nothing can fail any more,
// so a refused extension leaves no partial list in the trace.
void TracePolicies(vyr::ITracer* tracer, const vyr::vector_t<PolicyInformation>& policies)
{
    for (std::size_t i = 0; i < policies.size(); ++i)
    {
        VYR_TRACE_DEBUG(tracer, "Policy #" << i << ": " << OidToString(policies[i].policyIdentifier));
        const vyr::vector_t<PolicyQualifierInfo>& qualifiers = policies[i].policyQualifiers;
        for (std::size_t j = 0; j < qualifiers.size(); ++j)
            VYR_TRACE_DEBUG(tracer, "  qualifier #" << j << ": " << OidToString(qualifiers[j].policyQualifierId));
    }
}

} // namespace

// `value` must hold one SEQUENCE and nothing after it. The identifiers in `policies` are views
// into `value`, which has to outlive them.
vyr::result_t PkcsProcessor::ParseCertificatePolicies(vyr::ByteRange value,
                                                      vyr::vector_t<PolicyInformation>& policies) const
{
    const BerReader reader(value);
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of CertificatePolicies not allowed.");
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(reader, tag::Sequence, list, "CertificatePolicies as Sequence"),
                         "Failed to get Certificate Policies as sequence");

    // Results gather in a local, so `policies` keeps its old content on every failure below.
    vyr::vector_t<PolicyInformation> parsed;
    // The body runs before the first Next(), as `list` already stands on the first element. An
    // empty list is thus not passed over as a success with no policies but meets the same type
    // check as an element.
    do
    {
        VYR_PASS_IF_FAILED(ParsePolicyInformation(list, parsed.emplace_back()));
    } while (vyr::SUCCEEDED(list.Next()));
    // `reader` was never advanced, so its rest is what follows the outer SEQUENCE, not what
    // follows the last policy.
    if (!reader.GetRest().empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of CertificatePolicies extension");

    TracePolicies(tracer_, parsed);
    policies = std::move(parsed);
    return vyr::sOK;
}

// Writes straight into `policy`, even when a later step fails. That does no harm to the caller's
// result, because ParseCertificatePolicies passes an entry of its local list and drops that list
// on failure.
vyr::result_t PkcsProcessor::ParsePolicyInformation(const BerReader& reader, PolicyInformation& policy) const
{
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, kPolicyInformationPath));
    VYR_RETURN_IF_FAILED(tracer_, fields.GetContent(policy.policyIdentifier), "PolicyInformation::policyIdentifier");
    // The qualifiers are optional: with no second field to move to, the policy is complete and its
    // list of qualifiers stays empty.
    if (vyr::FAILED(fields.Next()))
        return vyr::sOK;

    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(fields, tag::Sequence, list, "PolicyInformation::policyQualifiers"));
    VYR_RETURN_IF_FAILED(tracer_, ParsePolicyQualifiers(list, policy.policyQualifiers),
                         "ParsePolicyQualifiers() failed");
    return vyr::sOK;
}

// Takes `list` by value and so advances its own copy. Unlike the loop over policies, this one
// tests before the body: an empty list succeeds and adds nothing.
vyr::result_t PkcsProcessor::ParsePolicyQualifiers(BerReader list, vyr::vector_t<PolicyQualifierInfo>& qualifiers) const
{
    for (; list.HasValue(); list.Next())
    {
        BerReader fields;
        vyr::ByteRange id;
        VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(list, tag::Sequence, fields, kPolicyInformationPath));
        VYR_RETURN_IF_FAILED(tracer_, fields.GetContent(id), "PolicyQualifierInfo::policyQualifierId");
        // The qualifier itself is mandatory, so failing to move to it is an error here, while in
        // ParsePolicyInformation the same failure means that an optional field is absent.
        VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "PolicyQualifierInfo::qualifier");
        // Only the content octets of the qualifier are kept, without tag and length; whoever
        // interprets them must go by the identifier.
        qualifiers.push_back({id, fields.Content()});
    }
    return vyr::sOK;
}

// Works like ParseCertificatePolicies: one outer SEQUENCE, at least one pass through the loop,
// nothing after it, and `mappings` replaced only on success. The pairs are views into `value`.
vyr::result_t PkcsProcessor::ParsePolicyMappings(vyr::ByteRange value, vyr::vector_t<PolicyMapping>& mappings) const
{
    const BerReader reader(value);
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of PolicyMappings not allowed.");
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, list, "PolicyMappings as Sequence"),
                         "Failed to get Policy Mappings as sequence");

    vyr::vector_t<PolicyMapping> parsed;
    do
    {
        VYR_PASS_IF_FAILED(ParsePolicyMapping(list, parsed.emplace_back()));
    } while (vyr::SUCCEEDED(list.Next()));
    // Checked after the loop, so a malformed mapping is reported ahead of surplus octets behind
    // the list.
    if (!reader.GetRest().empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of PolicyMappings extension");

    for (std::size_t i = 0; i < parsed.size(); ++i)
    {
        VYR_TRACE_DEBUG(tracer_, "PolicyMapping #" << i << ": " << OidToString(parsed[i].issuerDomainPolicy) << " => "
                                                   << OidToString(parsed[i].subjectDomainPolicy));
    }
    mappings = std::move(parsed);
    return vyr::sOK;
}

// A mapping is exactly two fields, the issuer's policy and then the subject's; their order alone
// tells them apart.
vyr::result_t PkcsProcessor::ParsePolicyMapping(const BerReader& reader, PolicyMapping& mapping) const
{
    constexpr FieldPath kIssuerPolicyPath = "PolicyMapping::issuerDomainPolicy";
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(reader, tag::Sequence, fields, "PolicyMappings::PolicyMapping"));
    VYR_RETURN_IF_FAILED(tracer_, fields.GetContent(mapping.issuerDomainPolicy), kIssuerPolicyPath);
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), kIssuerPolicyPath);
    mapping.subjectDomainPolicy = fields.Content();
    // The sense is reversed here: being able to move on means that there is a third field, which
    // is refused.
    if (vyr::SUCCEEDED(fields.Next()))
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content in PolicyMapping");
    return vyr::sOK;
}

// The structure is decoded by asn1::der::ParsePolicyConstraints. A decoding failure returns
// ProviderResult::EncodingError, while a well-formed extension that sets neither field returns
// vyr::errUnexpected, so callers can tell the two apart.
vyr::result_t PkcsProcessor::ParsePolicyConstraints(vyr::ByteRange value, PolicyConstraints& constraints) const
{
    PolicyConstraints parsed;
    if (!asn1::der::ParsePolicyConstraints(value, parsed.requireExplicitPolicy, parsed.inhibitPolicyMapping))
        VYR_RETURN_RESULT(tracer_, ProviderResult::EncodingError, "Failed to parse Policy Constraints extension");
    // Either field alone is enough; the extension is refused only when both are unset, as it would
    // then constrain nothing.
    if (!parsed.requireExplicitPolicy && !parsed.inhibitPolicyMapping)
        VYR_RETURN(tracer_, vyr::errUnexpected, "PolicyConstraints is empty");

    VYR_TRACE_DEBUG(tracer_, "PolicyConstraints: requireExplicitPolicy=" << NumberOrNull{parsed.requireExplicitPolicy}
                                                                         << ", inhibitPolicyMapping="
                                                                         << NumberOrNull{parsed.inhibitPolicyMapping});
    constraints = parsed;
    return vyr::sOK;
}

// The extension is a bare number with no SEQUENCE around it, so the reader over `value` is read
// directly.
vyr::result_t PkcsProcessor::ParseInhibitAnyPolicy(vyr::ByteRange value, std::uint32_t& skipCerts) const
{
    const BerReader reader(value);
    std::uint32_t parsed = 0;
    VYR_RETURN_IF_FAILED(tracer_, Asn1Helper(tracer_).GetRequiredValue(reader, parsed));
    // GetRequiredValue reads one element, so octets behind the number have to be looked for
    // separately. `skipCerts` is still untouched at this point.
    if (!reader.GetRest().empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of InhibitAnyPolicy extension");

    VYR_TRACE_DEBUG(tracer_, "InhibitAnyPolicy: skipCerts=" << parsed);
    skipCerts = parsed;
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
