/*
 * Answers parent searches straight from the host's store, and puts a wrapper around the callback
 * of each download. The wrapper adds the certificates that arrive to the store and then passes
 * them to the builder's callback, so a later search of the store can find what an earlier download
 * brought.
 */
#include "builder/parent_certificates_provider.h"

#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

// Stands between the downloader and the real callback. Success takes the detour through the store,
// while failure is passed on unchanged.
class CertificateDownloaderCallback : public vyr::Implements<ICertificateDownloaderCallback>
{
public:
    CertificateDownloaderCallback(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                  vyr::intrusive_ptr<ICertificateStore> store)
        : tracer_(tracer), callback_(std::move(callback)), store_(std::move(store))
    {}

    vyr::result_t OnSuccess(Certificates certificates) override
    try
    {
        // Certificates are added one by one, and a refusal is only traced. If the second of three
        // is refused, the third is still added and the callback still receives all three.
        for (const auto& certificate : certificates)
            VYR_TRACE_IF_FAILED(tracer_, Error, Store(*certificate), "Cannot add certificate to store. Ignored.");
        // The list is moved away only now because the loop above reads it.
        return callback_->OnSuccess(std::move(certificates));
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t OnFailure(vyr::result_t result) override
    try
    {
        return callback_->OnFailure(result);
    }
    VYR_CATCH_ALL(tracer_)

private:
    /// Whatever the host's store does, the verification that waits must hear of the download.
    vyr::result_t Store(ICertificate& certificate) noexcept
    try
    {
        // Exceptions end in this function's own handler, so they reach the loop in OnSuccess() as
        // a result and cannot skip the callback.
        return store_->AddCertificate(&certificate);
    }
    VYR_CATCH_ALL(tracer_)

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICertificateDownloaderCallback> callback_;
    // A reference of its own, so the store stays available for a download that finishes after the
    // provider is gone.
    vyr::intrusive_ptr<ICertificateStore> store_;
};

} // namespace

ParentCertificatesProvider::ParentCertificatesProvider(vyr::ITracer* tracer,
                                                       vyr::intrusive_ptr<ICertificateStore> store,
                                                       vyr::intrusive_ptr<ICertificateDownloader> downloader)
    : tracer_(CreateCryptTracer(tracer)), store_(std::move(store)), downloader_(std::move(downloader))
{}

vyr::result_t
ParentCertificatesProvider::DownloadCertificatesAsync(const vyr::string_t& url,
                                                      vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                                      vyr::IAsyncOperationController** controller)
try
{
    // The wrapper takes over the caller's callback but only shares the store, which the provider
    // needs for further calls.
    return downloader_->DownloadCertificatesAsync(
        url, vyr::MakeObject<CertificateDownloaderCallback>(tracer_, std::move(callback), store_), controller);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t ParentCertificatesProvider::GetParentCertificates(ICertificate* certificate, Certificates& candidates)
try
{
    return store_->FindIssuerCandidateOf(certificate, &candidates);
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::chain_verifier
