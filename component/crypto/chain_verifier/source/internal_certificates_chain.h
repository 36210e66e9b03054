// A candidate chain. It is passed by value, so that every task owns its copy.
#pragma once

#include "provider_types.h"

namespace crypto::chain_verifier {

struct InternalCertificateInChain
{
    vyr::intrusive_ptr<ICertificate> certificate;
    ChainStatus status = {};
    /// The qel service's flag word for a presented certificate, carried for the caller.
    std::uint32_t qelFlags = 0;
};

using ChainElements = vyr::vector_t<InternalCertificateInChain>;

struct InternalCertificatesChain
{
    /// From the leaf to the top, whose parents are sought next.
    ChainElements certificates = {};
    ChainStatus status = {};
    /// Empty until the path has been validated.
    crypto_provider::PolicyList validPolicies = {};

    ICertificate* Top() const { return certificates.back().certificate.get(); }
};

/// Real chains are far shorter. Neither presented nor downloaded certificates extend one that has this length.
inline constexpr std::size_t kMaxChainSize = 10;

/// Appends an element without status for the DER body that a caller presented next.
vyr::result_t AppendPresentedCertificate(vyr::ITracer* tracer, ICryptoProvider& cryptoProvider, vyr::ByteRange body,
                                         ChainElements& elements);

/// A copy of the chain with `parent` on top.
InternalCertificatesChain ExtendChain(InternalCertificatesChain chain, InternalCertificateInChain parent);

bool IsCertificateInChain(const InternalCertificatesChain& chain, ICertificate& candidate);

/// Views of the DER bodies, leaf first.
vyr::result_t GetChainBodies(vyr::ITracer* tracer, const InternalCertificatesChain& chain,
                             vyr::vector_t<vyr::ByteRange>& bodies);

/// Size and status, then a line for each certificate.
vyr::TextStream& operator<<(vyr::TextStream& stream, const InternalCertificatesChain& chain);

} // namespace crypto::chain_verifier
