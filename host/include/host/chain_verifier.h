// The module's verifier of TLS chains, wired to the services that it needs.
#pragma once

#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <host/host.h>

#include <vector>

namespace host {

/// The roots that the system trusts for TLS.
inline constexpr const char* kSystemTlsRoots = "/etc/ssl/certs/ca-certificates.crt";

/// Registers the HTTP client and the module's cache over it, a certificate store, the host-name converter, and a
/// revocation service over the CRLs at these paths, which seeks the signers of lists among `certificates` too, such as
/// all that the server sent. Throws Error.
void RegisterChainServices(const Host& host, const std::vector<std::string>& crls,
                           const crypto::chain_verifier::CertificateBodies& certificates = {});

/// The anchors at these paths, which are those of ReadPkiObjects. It ignores the context. Throws Error.
vyr::intrusive_ptr<crypto::chain_verifier::IContextTrustedCertificateProvider>
CreateTrustAnchors(const std::vector<std::string>& roots);

} // namespace host
