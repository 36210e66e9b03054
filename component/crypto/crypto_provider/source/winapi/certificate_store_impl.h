// A certificate store of the system's, with an index for the search of issuers. One thread uses it at a time.
#pragma once

#include "winapi/crypto_functions.h"
#include "winapi/issuer_index.h"
#include <crypto/crypto_provider/certificate_store.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::winapi {

using CertContexts = vyr::vector_t<const sys::CertContext*>;

struct ICertificateStoreInit : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x4FFAE773;

    /// Lent for as long as the store lives.
    virtual sys::CertStore* GetStoreHandle() = 0;
    /// For the system's functions only: the search of issuers does not find these certificates.
    virtual vyr::result_t AddCertificates(const CertContexts& contexts) = 0;
};

/// Takes only certificates that answer IInternalCertificate.
class CertificateStoreImpl : public vyr::Implements<ICertificateStore, ICertificateStoreInit>
{
public:
    /// Indexes what the store holds; throws when it cannot be enumerated.
    CertificateStoreImpl(vyr::ITracer* tracer, CertStoreHolder store);

    vyr::result_t AddCertificate(ICertificate* certificate) override;
    vyr::result_t DeleteCertificate(ICertificate* certificate) override;
    vyr::result_t FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates) override;
    vyr::result_t GetAllCertificates(Certificates* certificates) override;

    sys::CertStore* GetStoreHandle() override { return store_.get(); }
    vyr::result_t AddCertificates(const CertContexts& contexts) override;

private:
    vyr::result_t Init();
    vyr::result_t MakeIndexEntries(const sys::CertContext& context, IssuerIndex& entries) const;
    /// sFalse when the store already holds the certificate.
    vyr::result_t AddToSystemStore(const sys::CertContext* context);
    vyr::result_t EraseCertificate(CertContextHolder context);
    vyr::result_t FindByThumbprint(const vyr::Bytes& thumbprint, ICertificate** certificate) const;
    /// Moves `context` to the store's next certificate, from null to the first; false at the end.
    bool Advance(CertContextHolder& context) const;
    /// After Advance has failed: sOK when that was the end of the store.
    vyr::result_t EnumerationResult() const;

    vyr::TracerHolder tracer_;
    CertStoreHolder store_;
    IssuerIndex index_;
};

// Neither throws.
vyr::result_t CreateInMemoryCertificateStore(vyr::ITracer* tracer, ICertificateStore** store);
vyr::result_t OpenSystemStore(vyr::ITracer* tracer, const vyr::u16string_t& name, uint32_t flags,
                              ICertificateStore** store);

} // namespace crypto::crypto_provider::winapi
