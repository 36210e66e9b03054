// The host's revocation service for the chain verifier, on the system trust layer and a fixed set of CRLs.
#pragma once

#include <crypto/chain_verifier/revocation_checker.h>
#include <crypto/chain_verifier/trusted_certificate_provider.h>
#include <vyr/intrusive_ptr.h>

#include <string>
#include <vector>

namespace host {

/// A chain is cleared only when every certificate below its anchor is cleared by a current CRL whose signer's path is
/// the chain's, or leads from `candidates` (DER certificates, such as the others that the server sent) to its anchor.
/// It reads no OCSP response and fetches nothing, so it reports before its call returns. The paths are those of
/// ReadPkiObjects.
vyr::intrusive_ptr<crypto::chain_verifier::ICertificatesRevocationChecker>
CreateRevocationChecker(const std::vector<std::string>& crlPaths,
                        const crypto::chain_verifier::CertificateBodies& candidates = {});

} // namespace host
