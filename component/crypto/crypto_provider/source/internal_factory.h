// The maker of the objects that several classes of the component need.
#pragma once

#include "certificate_chain_builder.h"

#include <internal/crypto_provider/digest_verifier.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <internal/crypto_provider/path_validator.h>

namespace crypto::crypto_provider {

/// Its operations fail only by throwing.
class IInternalFactory
{
public:
    virtual ~IInternalFactory() = default;

    virtual vyr::intrusive_ptr<ICertificateChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer) = 0;
    virtual vyr::intrusive_ptr<ICertificatePathValidator> CreatePathValidator(vyr::ITracer* tracer) = 0;
    /// Throws CheckFailedException for an id that names no calculator.
    virtual vyr::intrusive_ptr<IProviderHashCalculator> CreateHashCalculator(hash::HashClassId id) = 0;
    virtual vyr::intrusive_ptr<IDigestVerifier> CreateDigestVerifier(vyr::ITracer* tracer) = 0;
};

/// The one factory of the process; never null.
IInternalFactory* GetInternalFactory();

} // namespace crypto::crypto_provider
