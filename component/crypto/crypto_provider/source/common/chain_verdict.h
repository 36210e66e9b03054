// The result code that a chain's findings amount to.
#pragma once

#include <crypto/crypto_provider/chain_status.h>
#include <internal/crypto_provider/path_validator.h>
#include <vyr/result.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::common {

/// The ProviderResult of the gravest error; sOK when none of the errors forbids trust.
vyr::result_t GetChainVerdict(const ChainStatus& status) noexcept;

/// Validates a chain that is already built, the trust anchor last, and gives what its findings amount to: the one
/// judgement of a path, of a file's own, a timestamp's and a list signer's alike.
vyr::result_t ValidatePath(vyr::ITracer* tracer, ICertificatePathValidator& validator, ICertificateChain& chain,
                           KeyPurpose purpose, vyr::datetime::TimeValue time);

} // namespace crypto::crypto_provider::common
