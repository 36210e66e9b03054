// From the many flags of a chain's status to the one verdict that the host sees.
#pragma once

#include <crypto/chain_verifier/chain_result.h>
#include <crypto/crypto_provider/chain_status.h>

namespace crypto::chain_verifier {

/// The code of the most severe error; among equals, of the lowest flag. A chain of no certificates is never trusted.
ChainResult MapChainStatusToResult(crypto_provider::ChainStatus status, std::size_t chainLength) noexcept;

} // namespace crypto::chain_verifier
