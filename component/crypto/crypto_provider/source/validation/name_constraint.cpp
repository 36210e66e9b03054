/*
 * Applies the excluded and permitted subtrees of one certificate to the names of a certificate
 * below it. IsPermittedCert first bounds the work, then sends the alternative names, the hosts or
 * e-mail addresses found in the subject, and the subject itself to the check for their form. The
 * checks for supported forms differ only in the matcher that they pass to CheckSubtrees, which
 * runs it over both lists and turns the outcome into chain errors. Names of other forms are not
 * matched at all and can only be reported as not supported.
 */
#include "validation/name_constraint.h"

#include "validation/dns_name.h"
#include "validation/name_matching.h"

#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/name_comparison.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

using Subtrees = vyr::vector_t<GeneralSubtree>;

/// Every name meets every subtree, and a hostile CA chooses how many there are of both.
constexpr std::uint64_t kMaxNameSubtreePairs = 0x100000;

// The pointers lead into `name`, so they hold only while its attributes stay where they are.
vyr::vector_t<const AttributeTypeAndValue*> FindEmailAttributes(const X501Name& name)
{
    vyr::vector_t<const AttributeTypeAndValue*> found;
    for (const RelativeDistinguishedName& rdn : name)
    {
        for (const AttributeTypeAndValue& attribute : rdn)
        {
            if (attribute.type == asn1::der::directory_names::Email())
                found.push_back(&attribute);
        }
    }
    return found;
}

// Has to agree with the test in MatchHostName, which falls back on common names when there is
// neither a DNS name nor an IP address. An e-mail alternative name alone does not prevent that.
bool HasHostAlternativeName(const ParsedCertificate& certificate)
{
    const auto& names = certificate.subjectAltNames;
    return names && std::any_of(names->begin(), names->end(), [](const GeneralName& name) {
               return name.type == GeneralNameType::DnsName || name.type == GeneralNameType::IpAddress;
           });
}

/// Two labels or more of host characters, the first perhaps a wildcard: a common name that host matching can take for
/// a host, as it takes "*.com". One with a blank, or a single label, is taken for the name of no host.
bool LooksLikeHostName(std::string_view name)
{
    // Only the asterisk is cut, so "*.com" leaves ".com", whose dot still counts. In "a*.com" the
    // asterisk stays and the name is turned down.
    const std::string_view labels = name.starts_with("*.") ? name.substr(1) : name;
    return labels.find('.') != labels.npos && ConsistsOf(labels, kHostCharacters);
}

// sFalse is a success code too, so a matcher's result must be compared with sOK; a test for
// failure alone would take a miss for a hit.
constexpr vyr::result_t Answer(bool matched)
{
    return matched ? vyr::sOK : vyr::sFalse;
}

// Keeps a list without subtrees of a form apart from one whose subtrees of that form all missed: a
// permitted list restricts nothing in the first case and rejects the name in the second.
enum class Match
{
    NoSubtreeOfTheKind,
    None,
    Found,
};

/// A matcher takes a subtree's value and the list that it comes from, and gives an Answer or a failure.
template <class Matcher>
vyr::result_t FindMatch(const Subtrees& subtrees, SubtreeList list, GeneralNameType kind, const Matcher& matcher,
                        Match& match)
{
    match = Match::NoSubtreeOfTheKind;
    for (auto subtree = subtrees.begin(); subtree != subtrees.end() && match != Match::Found; ++subtree)
    {
        if (subtree->base.type != kind)
            continue;
        const vyr::result_t result = matcher(subtree->base.value, list);
        VYR_PASS_IF_FAILED(result);
        match = result == vyr::sOK ? Match::Found : Match::None;
    }
    return vyr::sOK;
}

} // namespace

// An absent list and an empty one become the same, and neither restricts anything. `kinds_` is
// gathered from both lists, so that a name of a form without subtrees is passed over without a
// walk through them.
NameConstraint::NameConstraint(vyr::ITracer* tracer, NameConstraints constraints)
    : tracer_(tracer), parser_(tracer), excluded_(std::move(constraints.excludedSubtrees).value_or(Subtrees())),
      permitted_(std::move(constraints.permittedSubtrees).value_or(Subtrees())), critical_(constraints.isCritical)
{
    for (const Subtrees* subtrees : {&excluded_, &permitted_})
    {
        for (const GeneralSubtree& subtree : *subtrees)
            kinds_.insert(subtree.base.type);
    }
}

vyr::result_t NameConstraint::IsPermittedCert(ParsedCertificate& certificate, bool isEndEntity,
                                              ChainStatus& status) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    if (status.errors.Has(ChainError::InvalidNameConstraints))
        VYR_RETURN(tracer_, vyr::errUnspecified, "Already has InvalidNameConstraints");
    // Collected ahead of the limit check because their number goes into it.
    const auto subjectHosts = isEndEntity ? GetHostsNamedBySubject(certificate) : vyr::vector_t<vyr::string_t>();
    if (IsMaximumAmountOfChecksExceeded(certificate, subjectHosts.size()))
        VYR_RETURN(tracer_, vyr::errMoreThan);

    ChainStatus found;
    if (certificate.subjectAltNames)
    {
        for (const GeneralName& name : *certificate.subjectAltNames)
            VYR_RETURN_IF_FAILED(tracer_, CheckAlternativeName(name, found));
    }
    else if (kinds_.contains(GeneralNameType::Rfc822Name))
    {
        VYR_PASS_IF_FAILED(CheckSubjectEmails(certificate.subject, status));
    }
    for (const vyr::string_t& host : subjectHosts)
        VYR_RETURN_IF_FAILED(tracer_, IsPermittedDnsName(host, found));
    // An empty subject is left out only beside alternative names. Without them it is checked as
    // well, and it lies in no directory subtree except an empty one.
    if (!certificate.subjectAltNames || !certificate.subject.empty())
        VYR_RETURN_IF_FAILED(tracer_, IsPermittedDirectoryName(certificate.subject, found));

    status |= found;
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

/// Host matching falls back on the common names when no alternative name is a host's, and a constrained CA could
/// otherwise name any host there (RFC 6125 §6.4.4).
vyr::vector_t<vyr::string_t> NameConstraint::GetHostsNamedBySubject(const ParsedCertificate& certificate) const
{
    vyr::vector_t<vyr::string_t> hosts;
    if (!kinds_.contains(GeneralNameType::DnsName) || HasHostAlternativeName(certificate))
        return hosts;
    for (vyr::string_t& name : GetCommonNames(certificate.subject))
    {
        if (LooksLikeHostName(name))
            hosts.push_back(std::move(name));
    }
    return hosts;
}

bool NameConstraint::IsMaximumAmountOfChecksExceeded(const ParsedCertificate& certificate, size_t subjectHosts) const
{
    // Without alternative names the subject's e-mail attributes take their place; its host names count as well.
    const std::uint64_t altNames = (certificate.subjectAltNames ? certificate.subjectAltNames->size()
                                                                : FindEmailAttributes(certificate.subject).size()) +
                                   subjectHosts;
    VYR_TRACE_DEBUG(tracer_, "amountOfAltNames:" << altNames << ", amountOfExcluded:" << excluded_.size()
                                                 << ", amountOfPermitted:" << permitted_.size()
                                                 << ", isSubjectNameEmpty:" << certificate.subject.empty() << ".");

    const std::uint64_t names = altNames + (certificate.subject.empty() ? 0 : 1);
    const std::uint64_t subtrees = std::uint64_t{excluded_.size()} + permitted_.size();
    // Both sizes are bounded first, so the 64-bit product cannot overflow. With 1023 alternative
    // names and a subject, 1024 subtrees make exactly 0x100000 pairs and pass; one subtree more
    // does not.
    return altNames > kMaxNameSubtreePairs || subtrees > kMaxNameSubtreePairs ||
           names * subtrees > kMaxNameSubtreePairs;
}

vyr::result_t NameConstraint::CheckAlternativeName(const GeneralName& name, ChainStatus& status) const
{
    switch (name.type)
    {
    case GeneralNameType::DnsName:
        return IsPermittedDnsName(vyr::AsText(name.value), status);
    case GeneralNameType::Rfc822Name:
        return IsPermittedEmailName(vyr::AsText(name.value), status);
    case GeneralNameType::DirectoryName:
    {
        X501Name parsed;
        VYR_PASS_IF_FAILED(parser_.ParseX501Name(name.value, parsed));
        return IsPermittedDirectoryName(parsed, status);
    }
    case GeneralNameType::IpAddress:
    {
        IpAddress address;
        VYR_PASS_IF_FAILED(parser_.ParseIpAddress(name.value, address));
        return IsPermittedIpAddress(address, status);
    }
    default:
        CheckNotSupportedForm(name.type, status);
        return vyr::sOK;
    }
}

vyr::result_t NameConstraint::CheckSubjectEmails(const X501Name& subject, ChainStatus& status) const
{
    for (const AttributeTypeAndValue* email : FindEmailAttributes(subject))
    {
        // A wrong string type fails the whole check. IsPermittedCert comes here only when some
        // subtree is for e-mail, so other certificates are not held to the type.
        if (email->valueType != DirectoryStringType::Ia5String)
            VYR_RETURN(tracer_, vyr::errUnspecified, "Unexpected type for e-mail item: " << email->valueType);
        VYR_RETURN_IF_FAILED(tracer_, IsPermittedEmailName(email->value, status));
    }
    return vyr::sOK;
}

// The mere presence of such a name sets the error, whether or not it lies in the subtree, because
// there is no matcher to tell. A constraint that is not critical is passed over.
void NameConstraint::CheckNotSupportedForm(GeneralNameType kind, ChainStatus& status) const
{
    if (critical_ && kinds_.contains(kind))
        status.errors.Set(ChainError::NotSupportedNameConstraint);
}

// The permitted list is searched even after a hit in the excluded one, so one name can set both
// errors. With "x.b.c" excluded and "b.c" permitted, "a.x.b.c" sets only the excluded error, "d.e"
// only the other and "a.b.c" none.
template <class Matcher>
vyr::result_t NameConstraint::CheckSubtrees(GeneralNameType kind, const Matcher& matcher, ChainStatus& status) const
{
    if (!kinds_.contains(kind))
        VYR_RETURN(tracer_, vyr::sFalse);

    VYR_TRACE_BEGIN(tracer_, Debug);
    Match match{};
    VYR_RETURN_IF_FAILED(tracer_, FindMatch(excluded_, SubtreeList::Excluded, kind, matcher, match));
    if (match == Match::Found)
        status.errors.Set(ChainError::ExcludedNameConstraint);

    VYR_RETURN_IF_FAILED(tracer_, FindMatch(permitted_, SubtreeList::Permitted, kind, matcher, match));
    // NoSubtreeOfTheKind sets nothing: a permitted list with DNS subtrees alone does not limit
    // e-mail addresses.
    if (match == Match::None)
        status.errors.Set(ChainError::NotPermittedNameConstraint);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t NameConstraint::IsPermittedDnsName(std::string_view name, ChainStatus& status) const
{
    const auto matcher = [&](vyr::ByteRange subtree, SubtreeList list) {
        return Answer(MatchDnsName(name, vyr::AsText(subtree), list));
    };
    return CheckSubtrees(GeneralNameType::DnsName, matcher, status);
}

vyr::result_t NameConstraint::IsPermittedEmailName(std::string_view name, ChainStatus& status) const
{
    const auto matcher = [&](vyr::ByteRange subtree, SubtreeList) {
        return Answer(MatchEmailName(name, vyr::AsText(subtree)));
    };
    return CheckSubtrees(GeneralNameType::Rfc822Name, matcher, status);
}

// IPv4 and IPv6 share one kind, so a permitted list whose only ranges are IPv6 rejects every IPv4
// address.
vyr::result_t NameConstraint::IsPermittedIpAddress(const IpAddress& name, ChainStatus& status) const
{
    const auto matcher = [&](vyr::ByteRange subtree, SubtreeList) -> vyr::result_t {
        IpAddress address;
        IpAddress mask;
        VYR_RETURN_IF_FAILED(tracer_, parser_.ParseIpAddressRange(subtree, address, mask));
        return Answer(MatchIpAddress(name, address, mask));
    };
    return CheckSubtrees(GeneralNameType::IpAddress, matcher, status);
}

// `name` is not const because IsNameInSubtree normalizes its values in place. They stay so for the
// next subtree, while the base is parsed anew each time.
vyr::result_t NameConstraint::IsPermittedDirectoryName(X501Name& name, ChainStatus& status) const
{
    const auto matcher = [&](vyr::ByteRange subtree, SubtreeList) -> vyr::result_t {
        X501Name base;
        VYR_RETURN_IF_FAILED(tracer_, parser_.ParseX501Name(subtree, base));
        return Answer(IsNameInSubtree(name, base));
    };
    return CheckSubtrees(GeneralNameType::DirectoryName, matcher, status);
}

} // namespace crypto::crypto_provider::certificate
