// The classes in which the two providers differ when they build chains.
#pragma once

#include <internal/crypto_provider/certificate_chain.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::common {

using CertificateMaker = vyr::result_t (*)(vyr::ITracer* tracer, vyr::ByteRange body, ICertificate** certificate);
using ChainsMaker = vyr::intrusive_ptr<ICertificateChains> (*)(vyr::ITracer* tracer, ChainsOrigin origin);

struct ProviderObjectMakers
{
    /// Never throws.
    CertificateMaker createCertificate;
    /// An empty collection whose chains take those certificates.
    ChainsMaker createChains;
};

} // namespace crypto::crypto_provider::common
