/*
 * Decides by comparing text, or masked bits for IP addresses, whether a name falls under one
 * constraint; an empty DNS or e-mail constraint covers every name.
 */
#include "validation/name_matching.h"

#include "validation/dns_name.h"

#include <vyr/text/ascii.h>

namespace crypto::crypto_provider::certificate {
namespace {

using vyr::text::iends_with;
using vyr::text::iequals;

bool WildcardStandsFor(std::string_view name, std::string_view host)
{
    const HostLabels labels = SplitFirstLabel(name);
    // "*.b.c" stands for "a.b.c", since both leave ".b.c". The size test turns away a bare "*",
    // which would otherwise match any single-label host.
    return labels.label == "*" && labels.rest.size() > 1 && iequals(labels.rest, SplitFirstLabel(host).rest);
}

} // namespace

bool MatchDnsName(std::string_view name, std::string_view constraint, SubtreeList list)
{
    if (constraint.empty())
        return true;
    name = WithoutTrailingDot(name);
    constraint = WithoutTrailingDot(constraint);

    if (list == SubtreeList::Excluded && WildcardStandsFor(name, constraint))
        return true;
    if (!iends_with(name, constraint))
        return false;

    // The constraint must begin where a label does.
    const std::string_view before = name.substr(0, name.size() - constraint.size());
    return before.empty() || before.ends_with('.') || constraint.starts_with('.');
}

bool MatchEmailName(std::string_view name, std::string_view constraint)
{
    if (constraint.empty())
        return true;
    if (constraint.find('@') != constraint.npos)
        return iequals(name, constraint);
    if (constraint.starts_with('.'))
        return iends_with(name, constraint);

    // A name without an at sign is compared whole, as a host.
    const size_t at = name.find('@');
    return iequals(at == name.npos ? name : name.substr(at + 1), constraint);
}

bool MatchIpAddress(const IpAddress& name, const IpAddress& address, const IpAddress& mask)
{
    return name.version == address.version && (name.value & mask.value) == address.value;
}

} // namespace crypto::crypto_provider::certificate
