/*
 * Builds, searches and prints candidate chains, which run from the leaf at index 0 to the top at
 * the back. Presented certificates are parsed and appended to a plain element list, while
 * ExtendChain grows a whole chain by one parent. Neither looks at kMaxChainSize, so that limit is
 * the caller's to keep.
 */
#include "internal_certificates_chain.h"

#include <internal/crypto_provider/certificate_info.h>
#include <vyr/trace.h>

#include <algorithm>

namespace crypto::chain_verifier {

vyr::result_t AppendPresentedCertificate(vyr::ITracer* tracer, ICryptoProvider& cryptoProvider, vyr::ByteRange body,
                                         ChainElements& elements)
{
    vyr::intrusive_ptr<ICertificate> certificate;
    // On failure `elements` is unchanged, and its size is the index of the rejected certificate.
    VYR_RETURN_IF_FAILED(tracer, cryptoProvider.CreateCertificate(body, certificate.put()),
                         "Invalid certificate at position #" << elements.size());
    elements.push_back({std::move(certificate)});
    return vyr::sOK;
}

InternalCertificatesChain ExtendChain(InternalCertificatesChain chain, InternalCertificateInChain parent)
{
    // The parameter is the caller's copy, so several parents can be tried on one chain: {leaf, A}
    // extended by B is {leaf, A, B}, and the original still ends in A. Status and policies are
    // carried over as they were.
    chain.certificates.push_back(std::move(parent));
    return chain;
}

bool IsCertificateInChain(const InternalCertificatesChain& chain, ICertificate& candidate)
{
    // Compared with sOK itself, as sFalse is no failure code either; a comparison that fails
    // counts as a different certificate.
    return std::any_of(chain.certificates.begin(), chain.certificates.end(),
                       [&](const auto& element) { return candidate.IsTheSame(element.certificate.get()) == vyr::sOK; });
}

vyr::result_t GetChainBodies(vyr::ITracer* tracer, const InternalCertificatesChain& chain,
                             vyr::vector_t<vyr::ByteRange>& bodies)
{
    bodies.reserve(chain.certificates.size());
    for (const InternalCertificateInChain& element : chain.certificates)
    {
        vyr::ByteRange body;
        VYR_RETURN_IF_FAILED(tracer, element.certificate->GetBody(&body), "ICertificate::GetBody() failed");
        // A view and no copy, so the certificate must outlive it. Bodies are added to what the
        // vector already holds, and those added before a failure stay.
        bodies.push_back(body);
    }
    return vyr::sOK;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const InternalCertificatesChain& chain)
{
    stream << "size=" << chain.certificates.size() << ", status=" << chain.status;
    std::size_t index = 0;
    for (const InternalCertificateInChain& element : chain.certificates)
    {
        stream << "\nCertificate #" << index++ << ": " << crypto_provider::CertificateInfo{element.certificate}
               << ", status=" << element.status;
    }
    return stream;
}

} // namespace crypto::chain_verifier
