// The crypto provider's vocabulary, under the short names by which the signature checks use it.
#pragma once

#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/certificate_status_getter.h>
#include <internal/crypto_provider/crypto_provider.h>

namespace filesystem_services::authenticode {

using crypto::crypto_provider::Certificates;
using crypto::crypto_provider::CertificateStatus;
using crypto::crypto_provider::ChainsOrigin;
using crypto::crypto_provider::ChainType;
using crypto::crypto_provider::CustomCertificateStatus;
using crypto::crypto_provider::HashType;
using crypto::crypto_provider::ICertificate;
using crypto::crypto_provider::ICertificateChain;
using crypto::crypto_provider::ICertificateInChain;
using crypto::crypto_provider::ICertificateStore;
using crypto::crypto_provider::IFileVerificationResult;
using crypto::crypto_provider::PublicKeyType;
using crypto::crypto_provider::VerdictSource;
using crypto::crypto_provider::VerificationTimeStamp;
using crypto::crypto_provider::VerifiedFile;
using vyr::datetime::TimeValue;

/// Whether the code tells what a verification found, and not that something broke.
constexpr bool IsProviderResult(vyr::result_t code) noexcept
{
    return vyr::ResultFacility(code) == vyr::ResultFacility(crypto::crypto_provider::ProviderResult::TrustFailure);
}

} // namespace filesystem_services::authenticode
