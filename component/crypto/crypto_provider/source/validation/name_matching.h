// Whether a name lies in a subtree of a name constraint (RFC 5280 §4.2.1.10). The case of ASCII letters never counts.
#pragma once

#include <internal/crypto_provider/ip_address.h>

#include <string_view>

namespace crypto::crypto_provider::certificate {

enum class SubtreeList
{
    Excluded,
    Permitted,
};

/// "b.c" covers b.c and a.b.c, ".b.c" only the latter. A wildcard name is excluded by any host that it stands for.
bool MatchDnsName(std::string_view name, std::string_view constraint, SubtreeList list);

/// The constraint is a mailbox, a host, or with a leading dot the hosts below a domain.
bool MatchEmailName(std::string_view name, std::string_view constraint);

/// An address with bits outside its mask covers nothing.
bool MatchIpAddress(const IpAddress& name, const IpAddress& address, const IpAddress& mask);

} // namespace crypto::crypto_provider::certificate
