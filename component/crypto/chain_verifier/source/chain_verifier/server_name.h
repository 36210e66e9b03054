// Whether a certificate was issued for the server that presented it.
#pragma once

#include <internal/crypto_provider/parsed_certificate.h>

namespace crypto::chain_verifier {

/// `hostName` is in the form that certificates use, and may end in a dot. "localhost" and "127.0.0.1" stand for each
/// other.
bool IsCertificateValidForHost(const crypto_provider::certificate::ParsedCertificate& certificate,
                               std::string_view hostName);

} // namespace crypto::chain_verifier
