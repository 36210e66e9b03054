/*
 * Reads the issuer locations out of a certificate and turns each download into a later task for
 * the builder. The provider reports to a callback, which passes the certificates, or an empty list
 * after a failure, to the runnable attached to it. That runnable then calls the handler, so the
 * handler's work happens in a task and not inside the provider's notification.
 */
#include "builder/issuer_download.h"

#include "async/callback_impl_base.h"

#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

class CertificateDownloaderRunnable : public vyr::Implements<IRunnable>
{
public:
    using Result = Certificates;

    CertificateDownloaderRunnable(vyr::ITracer* tracer, vyr::intrusive_ptr<vyr::IAsyncOperationController> controller,
                                  CandidatesHandler handler)
        : tracer_(tracer), controller_(std::move(controller)), handler_(std::move(handler))
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this);
    }

    ~CertificateDownloaderRunnable() { VYR_TRACE_DEBUG(tracer_, "this=" << this); }

    // Fills in what Run() hands on; without this call the handler would get an empty list.
    void SetResult(Certificates certificates) noexcept { certificates_ = std::move(certificates); }

    vyr::result_t Run(RunMode mode) override
    try
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", mode=" << mode);
        // Waits before looking at the mode, so tear-down too waits for the operation to end. If
        // waiting fails, the handler is not called.
        VYR_RETURN_IF_FAILED(tracer_, controller_->Wait());
        if (mode == RunMode::TearDown)
            VYR_RETURN(tracer_, vyr::sFalse, "Stopping");
        return handler_(certificates_);
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller_;
    CandidatesHandler handler_;
    Certificates certificates_;
};

// Joins the provider's notification to the runnable above, whose Result type is what both outcomes
// deliver.
class CertificateDownloaderCallback
    : public CallbackImplBase<ICertificateDownloaderCallback, CertificateDownloaderRunnable>
{
public:
    CertificateDownloaderCallback(vyr::ITracer* tracer, IAsyncManager* asyncManager, vyr::string_t uri)
        : CallbackImplBase(tracer, asyncManager), uri_(std::move(uri))
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", uri='" << uri_ << "'");
    }

    ~CertificateDownloaderCallback() { VYR_TRACE_DEBUG(tracer_, "this=" << this << ", uri='" << uri_ << "'"); }

    vyr::result_t OnSuccess(Certificates certificates) override
    try
    {
        VYR_TRACE_INFO(tracer_, "this=" << this << ", " << certificates.size() << " certificate(s) downloaded from '"
                                        << uri_ << "'");
        return SetCallbackResult(std::move(certificates));
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t OnFailure(vyr::result_t result) override
    try
    {
        VYR_TRACE_INFO(tracer_, "this=" << this << ", failed to download certificates from '" << uri_
                                        << "', resultCode=" << vyr::FormatResult(result));
        // A failed download becomes an empty result instead of an error, so the handler simply
        // finds no candidates and other branches are unaffected.
        return SetCallbackResult({});
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::string_t uri_;
};

} // namespace

vyr::result_t GetCaIssuersUrisFromCertificate(vyr::ITracer* tracer, ICertificate& certificate,
                                              vyr::vector_t<vyr::string_t>& uris)
{
    using namespace crypto_provider;

    const CertificateFields* fields = nullptr;
    VYR_RETURN_IF_FAILED(tracer, certificate.GetFields(&fields), "Failed to get certificate fields");
    // The first matching extension decides: the loop returns on it whether or not it parses, and
    // later ones are not looked at.
    for (const CertificateExtension& extension : fields->extensions)
    {
        if (extension.id != asn1::der::certificate_extensions::AuthorityInformationAccess())
            continue;

        // The extension is only a hint, so a bad one must not spoil a chain that is found without it.
        AuthorityInformationAccess access;
        const vyr::result_t result = PkcsProcessor(tracer).ParseAuthorityInformationAccess(extension.value, access);
        VYR_TRACE_IF_FAILED(tracer, Error, result, "Malformed authority information access ignored");
        uris = std::move(access.caIssuersUris);
        // Turns a parse failure into sFalse, so a caller that checks for failures goes on
        // building.
        return vyr::FAILED(result) ? vyr::sFalse : vyr::sOK;
    }
    return vyr::sFalse;
}

vyr::result_t StartIssuerDownload(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                                  IParentCertificatesProvider& provider, const vyr::string_t& uri,
                                  CandidatesHandler handler)
{
    // The order follows from what each part needs: the provider needs the callback to start, and
    // the runnable needs the controller that only the start provides.
    const auto callback = vyr::MakeObject<CertificateDownloaderCallback>(tracer, &asyncManager, uri);
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller;
    const vyr::result_t started = provider.DownloadCertificatesAsync(uri, callback, controller.put());
    VYR_TRACE_IF_FAILED(tracer, Error, started, "Cannot initiate parent certificates downloading");
    // Nothing has been attached yet, so the handler is dropped here without being called.
    if (vyr::FAILED(started))
        return vyr::sFalse;
    return callback->Attach(controller,
                            vyr::MakeObject<CertificateDownloaderRunnable>(tracer, controller, std::move(handler)));
}

} // namespace crypto::chain_verifier
