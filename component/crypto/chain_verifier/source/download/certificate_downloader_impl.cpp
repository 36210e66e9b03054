#include "download/certificate_downloader_impl.h"

#include "download/certificate_bundle.h"

#include <vyr/framework.h>
#include <vyr/memory_io.h>
#include <vyr/network/url.h>

namespace crypto::chain_verifier {
namespace {

/// A third of the default time for a whole verification, so that one dead server leaves time for others.
constexpr std::uint32_t kDownloadTimeoutMs = 20000;

class CertificateDownloadRequest : public vyr::Implements<IHttpRequestCallback>
{
public:
    CertificateDownloadRequest(vyr::ITracer* tracer, vyr::intrusive_ptr<ICryptoProvider> cryptoProvider,
                               vyr::string_t url, vyr::intrusive_ptr<ICertificateDownloaderCallback> callback)
        : tracer_(tracer), cryptoProvider_(std::move(cryptoProvider)), url_(std::move(url)),
          callback_(std::move(callback))
    {
        VYR_CHECK_RESULT(vyr::memory_io::CreateReadWriteIo(body_, responseStream_.put()),
                         "vyr::memory_io::CreateReadWriteIo() failed.");
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", downloaderCallback=" << callback_);
    }

    ~CertificateDownloadRequest() { VYR_TRACE_DEBUG(tracer_, "this=" << this); }

    vyr::IIO* GetResponseStream() const noexcept { return responseStream_.get(); }

    vyr::result_t RequestCompleted(vyr::result_t result, const HttpResponse* response) override
    {
        if (result != vyr::sOK)
        {
            VYR_TRACE_ERROR(tracer_, "Certificate download from '" << url_ << "' failed with vyr-error "
                                                                   << vyr::FormatResult(result));
            return callback_->OnFailure(result);
        }
        if (const std::uint16_t status = response ? response->statusCode : 0; status != kHttpStatusOk)
        {
            VYR_TRACE_ERROR(tracer_, "Certificate download from '" << url_ << "' failed with http-error " << status);
            return callback_->OnFailure(vyr::sFalse);
        }

        Certificates certificates;
        const vyr::result_t read = ReadCertificates(certificates);
        return vyr::FAILED(read) ? callback_->OnFailure(read) : callback_->OnSuccess(std::move(certificates));
    }

private:
    /// Lets no exception out, since a verification waits for the callback.
    vyr::result_t ReadCertificates(Certificates& certificates) noexcept
    try
    {
        VYR_TRACE_INFO(tracer_, "Certificate download succeeded, " << body_.size() << " byte(s) downloaded from '"
                                                                   << url_ << "'");
        const vyr::vector_t<vyr::Bytes> encodings = SplitCertificateBundle(std::move(body_));
        VYR_TRACE_INFO(tracer_, encodings.size() << " certificate(s) downloaded from '" << url_ << "'");

        for (const vyr::Bytes& encoding : encodings)
        {
            vyr::intrusive_ptr<ICertificate> certificate;
            VYR_TRACE_IF_FAILED(tracer_, Error, cryptoProvider_->CreateCertificate(encoding, certificate.put()),
                                "Malformed certificate ignored");
            if (certificate)
                certificates.push_back(std::move(certificate));
        }
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider_;
    vyr::string_t url_;
    vyr::intrusive_ptr<ICertificateDownloaderCallback> callback_;
    vyr::Bytes body_;
    vyr::intrusive_ptr<vyr::IIO> responseStream_;
};

} // namespace

CertificateDownloaderImpl::CertificateDownloaderImpl(vyr::ITracer* tracer,
                                                     vyr::intrusive_ptr<ICryptoProvider> cryptoProvider,
                                                     vyr::intrusive_ptr<IHttpCache> httpCache)
    : tracer_(CreateCryptTracer(tracer)), cryptoProvider_(std::move(cryptoProvider)), httpCache_(std::move(httpCache))
{}

vyr::result_t
CertificateDownloaderImpl::DownloadCertificatesAsync(const vyr::string_t& url,
                                                     vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                                     vyr::IAsyncOperationController** controller)
try
{
    if (const std::string_view scheme = vyr::network::ParseUrl(url).scheme; scheme != "http" && scheme != "https")
        VYR_RETURN_RESULT(tracer_, vyr::errNotSupported, "Downloading from '" << url << "' not supported");
    VYR_TRACE_INFO(tracer_, "Download certificate(s) from '" << url << "'");

    const auto request =
        vyr::MakeObject<CertificateDownloadRequest>(tracer_, cryptoProvider_, url, std::move(callback));
    const HttpRequestParameters parameters{.timeoutMs = kDownloadTimeoutMs};
    VYR_RETURN_IF_FAILED(tracer_,
                         httpCache_->MakeRequestAsync(url, parameters, {}, nullptr, request->GetResponseStream(),
                                                      request.get(), controller),
                         "IHttpClient::MakeRequestAsync('" << url << "') failed.");
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::chain_verifier
