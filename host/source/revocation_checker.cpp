/*
 * Tells whether a certificate of a chain is revoked, from revocation lists read from files, with
 * the verdict left to the system trust layer. The lists and the candidate signers are loaded once,
 * when the checker is made, and later checks share them. A check turns the chain round, hands it
 * to the layer with those two sets and reduces the answer to three states. The callback gets the
 * result before the call returns, so the operation given to the caller has nothing left to do.
 */
#include "openssl_ptr.h"

#include <host/pki_files.h>
#include <host/revocation_checker.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>

#include <system_trust/chain.h>

namespace host {

using namespace crypto::chain_verifier;

namespace {

/// The extended key usage of a server (RFC 5280 §4.2.1.12, id-kp-serverAuth).
constexpr char kServerAuthentication[] = "1.3.6.1.5.5.7.3.1";

// Stands for work that was complete before the caller got hold of it: waiting and cancelling
// succeed at once, and there is no progress to report.
class FinishedOperation : public vyr::Implements<vyr::IAsyncOperationController>
{
public:
    vyr::result_t Wait() override { return vyr::sOK; }
    vyr::result_t WaitFor(std::uint32_t) override { return vyr::sOK; }
    vyr::result_t Cancel() override { return vyr::sOK; }
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo&) override { return vyr::errNotSupported; }
};

using CertContextPtr = OpenSslPtr<const system_trust::CertContext, system_trust::CertFreeCertificateContext>;
using CrlSetPtr = OpenSslPtr<const system_trust::CrlSet, system_trust::CrlSetFree>;

CrlSetPtr CreateCrlSet(const std::vector<PkiObject>& crls)
{
    // The blobs only point into `crls`, so the objects must stay alive and unchanged until
    // CrlSetCreate returns.
    std::vector<system_trust::Blob> lists;
    lists.reserve(crls.size());
    for (const PkiObject& object : crls)
        lists.push_back({object.der.data(), object.der.size()});
    CrlSetPtr set(system_trust::CrlSetCreate(static_cast<std::uint32_t>(lists.size()), lists.data()));
    if (!set)
        throw std::bad_alloc();
    return set;
}

// CertCloseStore takes flags besides the store, so this wrapper gives OpenSslPtr a deleter with a
// single parameter.
void CloseStore(system_trust::CertStore* store)
{
    system_trust::CertCloseStore(store, 0);
}

using StorePtr = OpenSslPtr<system_trust::CertStore, CloseStore>;

// The result is null when no context can be made, and the two callers take that differently: the
// candidate store skips the entry, while a chain with such a certificate is judged Unknown.
CertContextPtr CreateContext(const std::uint8_t* body, std::size_t size)
{
    return CertContextPtr(system_trust::CertCreateCertificateContext(system_trust::kX509Encoding, body, size));
}

/// The certificates among which the signers of lists are sought, besides those of the chain: the others that the server
/// sent, such as an indirect list's signer or the CA's certificate of a new key.
StorePtr CreateCandidateStore(const CertificateBodies& certificates)
{
    StorePtr store(system_trust::CertOpenStore(system_trust::kStoreProviderMemory, system_trust::kAnyAsnEncoding, 0,
                                               system_trust::kStoreCreateNew, nullptr));
    if (!store)
        throw std::bad_alloc();
    for (const vyr::Bytes& certificate : certificates)
    {
        // One that does not decode, or comes twice, is no candidate.
        if (const CertContextPtr context = CreateContext(certificate.data(), certificate.size()))
            system_trust::CertAddCertificateContextToStore(store.get(), context.get(), system_trust::kStoreAddNewer,
                                                           nullptr);
    }
    return store;
}

/// Asks the system trust layer, whose one judgement of a path every road takes.
class RevocationChecker : public vyr::Implements<ICertificatesRevocationChecker>
{
public:
    RevocationChecker(const std::vector<PkiObject>& crls, const CertificateBodies& candidates)
        : crlSet_(CreateCrlSet(crls)), candidates_(CreateCandidateStore(candidates))
    {}

    vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates, vyr::ByteRange,
                                              std::uint32_t, vyr::datetime::TimeValue time,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vyr::IAsyncOperationController** controller) override
    try
    {
        if (certificates.empty() || !callback || !controller)
            return vyr::errInvalidArgument;

        // The operation is made before the callback runs, so that an allocation that fails here
        // leaves the callback uncalled and no verdict is reported for a call that failed.
        auto operation = vyr::MakeObject<FinishedOperation>();
        callback->CertificateChecked(Check(certificates, time));
        *controller = operation.detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

private:
    // The caller's chain begins with the anchor, but the layer is given the leaf first: anchor,
    // intermediate, server becomes server, intermediate, anchor. The chain must not be empty,
    // because back() is called on it below; CheckCertificatesRevocation refuses an empty one.
    RevocationStatus Check(std::span<const vyr::ByteRange> anchorFirst, vyr::datetime::TimeValue time) const
    {
        std::vector<CertContextPtr> contexts;
        for (auto body = anchorFirst.rbegin(); body != anchorFirst.rend(); ++body)
        {
            contexts.push_back(CreateContext(body->data(), body->size()));
            if (!contexts.back())
                return RevocationStatus::Unknown;
        }
        // These pointers are borrowed. `contexts` owns the certificates and has to outlive the
        // call to the layer.
        std::vector<const system_trust::CertContext*> leafFirst;
        leafFirst.reserve(contexts.size());
        for (const CertContextPtr& context : contexts)
            leafFirst.push_back(context.get());

        const system_trust::FileTime at = time.count();
        // The parameters hold the addresses of `store` and `at`, so both are variables that last
        // until the layer has answered, not temporaries.
        system_trust::CertStore* const store = candidates_.get();
        // A server's chain serves server authentication, which the paths of its lists' signers must allow too.
        const system_trust::RevocationParameters parameters{.issuer = leafFirst.back(),
                                                            .storeCount = 1,
                                                            .stores = &store,
                                                            .time = &at,
                                                            .crls = crlSet_.get(),
                                                            .usage = kServerAuthentication};
        system_trust::RevocationStatus status;
        // The count is one less than the length of the chain, which leaves the anchor out. With
        // three certificates the first two are checked, and the third is passed only as the issuer
        // in the parameters.
        if (system_trust::CertVerifyRevocation(system_trust::kAnyAsnEncoding, system_trust::kRevocationOfCertificates,
                                               static_cast<std::uint32_t>(leafFirst.size() - 1), leafFirst.data(), 0,
                                               &parameters, &status))
            return RevocationStatus::NotRevoked;
        // Only an explicit finding of revocation gives Revoked. Whatever else kept the layer from
        // a good answer gives Unknown, so a check that could not be decided is not passed off as
        // NotRevoked.
        return status.error == system_trust::kErrorRevoked ? RevocationStatus::Revoked : RevocationStatus::Unknown;
    }

    CrlSetPtr crlSet_;
    StorePtr candidates_;
};

} // namespace

vyr::intrusive_ptr<ICertificatesRevocationChecker> CreateRevocationChecker(const std::vector<std::string>& crlPaths,
                                                                           const CertificateBodies& candidates)
{
    return vyr::MakeObject<RevocationChecker>(ReadPkiObjects(crlPaths, PkiKind::Crl), candidates);
}

} // namespace host
