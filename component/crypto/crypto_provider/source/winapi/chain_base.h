// What the three classes of chain share that can be handed to the system's functions.
#pragma once

#include "common/chain_trust_flag.h"
#include "winapi/certificate_in_chain.h"
#include "winapi/certificate_store_impl.h"

namespace crypto::crypto_provider::winapi {

/// A simple chain together with the records that it points at.
struct SimpleChainStorage
{
    vyr::vector_t<sys::ChainElement> elements;
    vyr::vector_t<sys::ChainElement*> elementPointers;
    sys::SimpleChain chain;
};

struct IInternalCertificateChain : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x4CB739C2;

    /// The end certificate first. They are lent for as long as the chain lives.
    virtual vyr::result_t GetCertificateContexts(CertContexts* contexts) = 0;
    /// Null when the chain has none; BuildSimpleChain then makes one.
    virtual sys::SimpleChain* GetSimpleChain() = 0;
    virtual vyr::result_t BuildSimpleChain(SimpleChainStorage* storage) = 0;
    /// Revoked when the system has already found that.
    virtual vyr::result_t GetChainErrorStatus() = 0;
};

/// A chain that cannot grow. Its error bits live in GetSimpleChain's record when there is one.
class ChainBase : public vyr::Implements<ICertificateChain, IInternalCertificateChain>
{
public:
    explicit ChainBase(vyr::ITracer* tracer, ChainStatus status = {}) : tracer_(tracer), status_(status) {}

    vyr::result_t GetCertificatesCount(uint32_t* count) override;
    vyr::result_t GetCertificate(uint32_t index, ICertificateInChain** element) override;
    vyr::result_t AddCertificate(ICertificate*, Duplicates) override { return vyr::errNotImplemented; }
    vyr::result_t PartiallyDuplicate(uint32_t, ICertificateChain**) override { return vyr::errNotImplemented; }
    ICertificateInChain* GetLastCertificate() override { return nullptr; }
    vyr::result_t SetTrustFlag(bool trusted) override { return trustFlag_.Set(trusted); }
    vyr::result_t GetTrustFlag(bool* trusted) override { return trustFlag_.Get(trusted); }
    vyr::result_t AddNewCertificate(vyr::ByteRange, Duplicates) override { return vyr::errNotImplemented; }
    vyr::result_t GetChainStatusFlags(ChainStatus* status) override;
    vyr::result_t SetChainStatusFlags(ChainStatus status) override;

    vyr::result_t GetCertificateContexts(CertContexts* contexts) override;
    vyr::result_t BuildSimpleChain(SimpleChainStorage*) override { return vyr::errNotSupported; }
    vyr::result_t GetChainErrorStatus() override { return vyr::sOK; }

protected:
    struct Child
    {
        vyr::intrusive_ptr<ICertificateInChain> element;
        const sys::CertContext* context;
    };

    const vyr::TracerHolder& Tracer() const noexcept { return tracer_; }
    const vyr::vector_t<Child>& Children() const noexcept { return children_; }
    void CopyOwnStatus(const ChainBase& source) noexcept { status_ = source.status_; }

    /// `context` is the certificate's.
    void AppendChild(vyr::intrusive_ptr<ICertificate> certificate, const sys::CertContext* context,
                     SharedTrustStatus trustStatus);
    /// Makes the certificate too.
    vyr::result_t AppendNewChild(const sys::CertContext* context, const SharedTrustStatus& trustStatus);

private:
    vyr::TracerHolder tracer_;
    common::ChainTrustFlag trustFlag_;
    ChainStatus status_;
    vyr::vector_t<Child> children_;
};

} // namespace crypto::crypto_provider::winapi
