// The result code that a chain's findings amount to.
#pragma once

#include <crypto/crypto_provider/chain_status.h>
#include <vyr/result.h>

namespace crypto::crypto_provider::common {

/// The ProviderResult of the gravest error; sOK when none of the errors forbids trust.
vyr::result_t GetChainVerdict(const ChainStatus& status) noexcept;

} // namespace crypto::crypto_provider::common
