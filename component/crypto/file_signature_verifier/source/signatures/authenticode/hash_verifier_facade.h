// Lets the system find the catalogues that list a digest, and judges their signatures with the module's own checks.
#pragma once

#include "signatures/authenticode/hash_verifier.h"

#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

vyr::result_t CreateHashVerifierFacade(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                       crypto::crypto_provider::ICatalogueVerifier* catalogueVerifier,
                                       IHashVerifier** facade);

} // namespace filesystem_services::authenticode
