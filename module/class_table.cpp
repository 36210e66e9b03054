// The classes that a host can create, by class id.
#include "module_contents.h"

#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <crypto/chain_verifier/certificate_chain_verifier_with_qel.h>
#include <crypto/chain_verifier/http_cache.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <crypto/hash/hash_calculator.h>
#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <crypto/pwdlib/password_evaluator.h>
#include <crypto/pwdlib/password_generator.h>
#include <internal/cdb2/class_factories.h>
#include <internal/chain_verifier/class_factories.h>
#include <internal/crypto_provider/class_factories.h>
#include <internal/file_signature_verifier/class_factories.h>
#include <internal/hash/class_factories.h>
#include <internal/pwdlib/class_factories.h>
#include <internal/qel/class_factories.h>
#include <internal/signature_checking/class_factories.h>

namespace crypto {
namespace {

// clang-format off
constexpr vyr::detail::ClassTable kClasses = {
    // Certificate databases
    {cdb2::kFilesystemDatabaseProviderClassId, &cdb2::CreateFilesystemDatabaseProvider},
    {cdb2::kStorageDatabaseProviderClassId, &cdb2::CreateStorageDatabaseProvider},
    {cdb2::kEventsDispatcherClassId, &cdb2::CreateEventsDispatcher},

    // Chain verification
    {chain_verifier::kCertificateChainVerifierClassId, &chain_verifier::CreateCertificateChainVerifier},
    {chain_verifier::kCertificateChainVerifierWithQelClassId, &chain_verifier::CreateCertificateChainVerifierWithQel},
    {chain_verifier::kHttpCacheClassId, &chain_verifier::CreateHttpCache},

    // Certificate store, CRL retrieval and time
    {crypto_provider::kCertificateStoreClassId, &crypto_provider::CreateCertificateStore},
    {crypto_provider::kCrlRetrievalSettingsClassId, &crypto_provider::CreateCrlRetrievalSettings},
    {current_time_provider::kCurrentTimeProviderClassId, &crypto_provider::CreateCurrentTimeProvider},

    // File signatures
    {oval_config_signature::kOvalConfigVerifierClassId, &oval_config_signature::CreateOvalConfigVerifier},
    {filesystem_services::authenticode::kCatalogueCacheClassId, &filesystem_services::authenticode::CreateCatalogueCache},
    {filesystem_services::kFileSignatureVerifierClassId, &filesystem_services::CreateFileSignatureVerifier},

    // Hashes
    {hash::kHashCalculatorFactoryClassId, &hash::CreateHashCalculatorFactory},

    // qel
    {qel::kCrlProviderClassId, &qel::CreateCrlProvider},
    {qel::kQelServiceClassId, &qel::CreateQelService},
    {qel::kQelHasherFactoryClassId, &qel::CreateQelHasherFactory},

    // Passwords
    {pwdlib::kPasswordEvaluatorClassId, &pwdlib::CreatePasswordEvaluator},
    {pwdlib::kPasswordGeneratorClassId, &pwdlib::CreatePasswordGenerator},

    // Signature checking
    {signature_checking::kEventsDispatcherClassId, &signature_checking::CreateEventsDispatcher},
    {signature_checking::kSettingsUpgraderClassId, &signature_checking::CreateSettingsUpgrader},
    {signature_checking::kSignatureProviderFactoryClassId, &signature_checking::CreateSignatureProviderFactory},
};
// clang-format on

} // namespace

vyr::detail::ClassTable PublicClasses() noexcept
{
    return kClasses;
}

} // namespace crypto
