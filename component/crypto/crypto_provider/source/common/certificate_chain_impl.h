// The chain that needs no operating system.
#pragma once

#include "common/chain_trust_flag.h"

#include <internal/crypto_provider/certificate_chain.h>
#include <vyr/implements.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::common {

// The elements, the chain's status and the trust flag are independent: setting one leaves the
// others as they are. No lock is held here, so a caller that changes a chain while others read it
// must order the calls.
class CertificateChainImpl : public vyr::Implements<ICertificateChain>
{
public:
    explicit CertificateChainImpl(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t GetCertificatesCount(std::uint32_t* count) override;
    vyr::result_t GetCertificate(std::uint32_t index, ICertificateInChain** element) override;
    vyr::result_t AddCertificate(ICertificate* certificate, Duplicates duplicates) override;
    vyr::result_t PartiallyDuplicate(std::uint32_t count, ICertificateChain** chain) override;
    ICertificateInChain* GetLastCertificate() override;
    vyr::result_t SetTrustFlag(bool trusted) override { return trustFlag_.Set(trusted); }
    // Fails with errInvalidState until SetTrustFlag has been called, which tells a chain not yet
    // judged from one judged untrusted.
    vyr::result_t GetTrustFlag(bool* trusted) override { return trustFlag_.Get(trusted); }
    vyr::result_t AddNewCertificate(vyr::ByteRange body, Duplicates duplicates) override;
    vyr::result_t GetChainStatusFlags(ChainStatus* status) override;
    vyr::result_t SetChainStatusFlags(ChainStatus status) override;

private:
    // Skips the duplicate check and may throw, so its callers wrap it in a try block.
    void Append(ICertificate* certificate);

    ChainTrustFlag trustFlag_;
    vyr::TracerHolder tracer_;
    vyr::vector_t<vyr::intrusive_ptr<ICertificateInChain>> elements_;
    ChainStatus status_;
};

} // namespace crypto::crypto_provider::common
