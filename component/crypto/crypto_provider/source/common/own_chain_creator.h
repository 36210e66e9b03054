// Chains and collections made of what the caller hands in, without any search or signature check.
#pragma once

#include "common/provider_object_makers.h"

namespace crypto::crypto_provider::common {

class OwnCertificateChainCreator
{
public:
    OwnCertificateChainCreator(vyr::ITracer* tracer, Duplicates duplicates) : tracer_(tracer), duplicates_(duplicates)
    {}

    /// Equal names alone mark a certificate as self-signed here.
    vyr::result_t CreateChain(ChainStatus status, const vyr::vector_t<vyr::ByteRange>& bodies,
                              ICertificateChain** chain) const;
    vyr::result_t CreateChains(ChainsMaker createChains, ChainsOrigin origin, const ChainList& chains,
                               ICertificateChains** collection) const;

private:
    vyr::result_t AddCertificate(ICertificateChain& chain, size_t index, vyr::ByteRange body) const;

    vyr::TracerHolder tracer_;
    Duplicates duplicates_;
};

} // namespace crypto::crypto_provider::common
