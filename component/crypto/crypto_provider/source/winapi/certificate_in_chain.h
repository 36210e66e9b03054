// A chain element whose error bits live in a record of the system's, where its functions see every correction.
#pragma once

#include "common/certificate_in_chain_base.h"
#include "winapi/certificate_impl.h"

namespace crypto::crypto_provider::winapi {

/// The system's records have room for the low 32 error bits only; the module's own bits are kept beside them.
ChainErrors MergeErrors(const sys::TrustStatus& system, ChainErrors own) noexcept;
void StoreErrors(ChainErrors errors, sys::TrustStatus& system) noexcept;

inline constexpr uint64_t kSystemStatusBits = UINT32_MAX;

class CertificateInChain : public common::CertificateInChainBase
{
public:
    /// Without status words it keeps the whole status itself.
    CertificateInChain(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificate> certificate,
                       SharedTrustStatus trustStatus);

    vyr::result_t GetStatusFlags(ChainStatus* status) override;
    vyr::result_t SetStatusFlags(ChainStatus status) override;

private:
    vyr::TracerHolder tracer_;
    SharedTrustStatus trustStatus_;
    ChainStatus status_;
};

} // namespace crypto::crypto_provider::winapi
