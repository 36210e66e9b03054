// The names of the certificate model that this component uses throughout.
#pragma once

#include <crypto/current_time_provider/current_time_provider.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <internal/crypto_provider/crypto_provider.h>

namespace crypto::chain_verifier {

using crypto_provider::Certificates;
using crypto_provider::ChainError;
using crypto_provider::ChainErrors;
using crypto_provider::ChainInfo;
using crypto_provider::ChainStatus;
using crypto_provider::CreateCryptTracer;
using crypto_provider::ICertificate;
using crypto_provider::ICertificateStore;
using crypto_provider::ICryptoProvider;
using crypto_provider::KeyPurpose;
using current_time_provider::ICurrentTimeProvider;

} // namespace crypto::chain_verifier
