// The host's conversion of a server's name into the form that certificates use.
#pragma once

#include <crypto/chain_verifier/host_name_converter.h>
#include <vyr/intrusive_ptr.h>

namespace host {

/// Gives lower case, and A-labels (RFC 5890) for an international name. Blanks and control characters are refused.
vyr::intrusive_ptr<crypto::chain_verifier::IHostNameConverter> CreateHostNameConverter();

} // namespace host
