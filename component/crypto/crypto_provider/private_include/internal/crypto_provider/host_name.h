// Whether a certificate was issued for a given host.
#pragma once

#include <internal/crypto_provider/ip_address.h>
#include <vyr/result.h>
#include <vyr/string.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider::certificate {

struct CertificateHostNames
{
    /// Count only when the other two lists are empty.
    vyr::vector_t<vyr::string_t> commonNames;
    vyr::vector_t<vyr::string_t> dnsNames;
    vyr::vector_t<IpAddress> ipAddresses;
};

/// An IP literal is compared with the addresses only. In a name, "*" may stand for the whole first label.
bool MatchHostName(std::string_view host, const CertificateHostNames& names);

/// Reads "192.0.2.1", "0x7f.0.0.01:443" or "[fe80::1%2]:443", dropping port and zone; errUnspecified for other text.
/// The text ends at its first NUL, and an empty one gives the address of version 0.
vyr::result_t ParseIpAddressText(std::string_view text, IpAddress& address);

} // namespace crypto::crypto_provider::certificate
