// The builder's side of fetching the issuers that a certificate names (RFC 5280 §4.2.2.1).
#pragma once

#include "async/async_manager.h"
#include "builder/parent_certificates_provider.h"

#include <functional>

namespace crypto::chain_verifier {

/// The caIssuers locations of the first authority-information-access extension; sFalse when it is absent or malformed.
vyr::result_t GetCaIssuersUrisFromCertificate(vyr::ITracer* tracer, ICertificate& certificate,
                                              vyr::vector_t<vyr::string_t>& uris);

using CandidatesHandler = std::function<vyr::result_t(const Certificates& candidates)>;

/// A later task calls `handler` with what came, which is nothing when the download failed; during tear-down it does
/// not. sFalse when the download cannot be started.
vyr::result_t StartIssuerDownload(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                                  IParentCertificatesProvider& provider, const vyr::string_t& uri,
                                  CandidatesHandler handler);

} // namespace crypto::chain_verifier
