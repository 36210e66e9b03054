/*
 * Keeps an element's status in two places: whole in status_, and the low 32 error bits also in a
 * shared system record when one was given. Writing updates both; reading takes the low bits from
 * the record, so corrections made there show up.
 */
#include "winapi/certificate_in_chain.h"

#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

ChainErrors MergeErrors(const sys::TrustStatus& system, ChainErrors own) noexcept
{
    // With 0x8 in the record and own bits 0x100000001 this gives 0x100000008: the module's low
    // word is dropped, even where the record has a bit cleared.
    return ChainErrors(system.errors | (own.Bits() & ~kSystemStatusBits));
}

void StoreErrors(ChainErrors errors, sys::TrustStatus& system) noexcept
{
    system.errors = static_cast<uint32_t>(errors.Bits());
}

CertificateInChain::CertificateInChain(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificate> certificate,
                                       SharedTrustStatus trustStatus)
    : CertificateInChainBase(std::move(certificate)), tracer_(tracer), trustStatus_(std::move(trustStatus))
{}

vyr::result_t CertificateInChain::GetStatusFlags(ChainStatus* status)
{
    *status = status_;
    if (trustStatus_)
        status->errors = MergeErrors(*trustStatus_, status_.errors);
    return vyr::sOK;
}

vyr::result_t CertificateInChain::SetStatusFlags(ChainStatus status)
{
    VYR_TRACE_INFO(tracer_, "statusFlags=" << status);
    if (trustStatus_)
        StoreErrors(status.errors, *trustStatus_);
    status_ = status;
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
