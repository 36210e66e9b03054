/*
 * Keeps chains in the order of adding and hands them out by index, together with the origin given
 * at construction.
 */
#include "common/certificate_chains_base.h"

namespace crypto::crypto_provider::common {

CertificateChainsBaseImpl::CertificateChainsBaseImpl(vyr::ITracer* tracer, ChainsOrigin origin)
    : tracer_(tracer), origin_(origin)
{}

vyr::result_t CertificateChainsBaseImpl::GetChainsCount(std::uint32_t* count)
{
    *count = static_cast<std::uint32_t>(chains_.size());
    return vyr::sOK;
}

vyr::result_t CertificateChainsBaseImpl::GetChain(std::uint32_t index, ICertificateChain** chain)
{
    // With two chains, index 2 is refused and the output stays untouched. On success the caller
    // gets a reference of its own to release.
    if (index >= chains_.size())
        VYR_RETURN_RESULT(tracer_, vyr::errOutOfRange);
    *chain = vyr::intrusive_ptr(chains_[index]).detach();
    return vyr::sOK;
}

vyr::result_t CertificateChainsBaseImpl::AddChain(ICertificateChain* chain)
try
{
    // No comparison is made, so adding a chain twice gives two entries.
    chains_.emplace_back(chain);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::crypto_provider::common
