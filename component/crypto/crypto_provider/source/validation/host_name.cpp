#include "validation/dns_name.h"

#include <internal/crypto_provider/host_name.h>
#include <vyr/text/ascii.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

constexpr std::string_view kNumericCharacters = "0123456789.";

/// The host holds only host characters, so a pattern with any other, outside a wildcard label, cannot equal it.
bool MatchDnsPattern(bool wildcardAllowed, std::string_view host, std::string_view pattern)
{
    pattern = WithoutTrailingDot(pattern);
    const HostLabels hostLabels = SplitFirstLabel(host);
    const HostLabels patternLabels = SplitFirstLabel(pattern);
    if (pattern.size() > host.size() || !vyr::text::iequals(patternLabels.rest, hostLabels.rest))
        return false;
    return patternLabels.label == "*" ? wildcardAllowed : vyr::text::iequals(patternLabels.label, hostLabels.label);
}

bool MatchDnsNameList(std::string_view host, const vyr::vector_t<vyr::string_t>& patterns)
{
    // No wildcard stands for a whole host, or for a part of something that looks like an address.
    const bool wildcardAllowed = !ConsistsOf(host, kNumericCharacters) && host.find('.') != host.npos;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](std::string_view pattern) { return MatchDnsPattern(wildcardAllowed, host, pattern); });
}

} // namespace

bool MatchHostName(std::string_view host, const CertificateHostNames& names)
{
    host = WithoutTrailingDot(host);
    if (host.empty())
        return false;

    if (IpAddress address; vyr::SUCCEEDED(ParseIpAddressText(host, address)))
        return std::find(names.ipAddresses.begin(), names.ipAddresses.end(), address) != names.ipAddresses.end();

    const bool hasAlternativeNames = !names.dnsNames.empty() || !names.ipAddresses.empty();
    return ConsistsOf(host, kHostCharacters) &&
           MatchDnsNameList(host, hasAlternativeNames ? names.dnsNames : names.commonNames);
}

} // namespace crypto::crypto_provider::certificate
