// The downloader that goes through the HTTP cache.
#pragma once

#include "download/certificate_downloader.h"

#include <crypto/chain_verifier/http_cache.h>
#include <vyr/implements.h>

namespace crypto::chain_verifier {

class CertificateDownloaderImpl : public vyr::Implements<ICertificateDownloader>
{
public:
    CertificateDownloaderImpl(vyr::ITracer* tracer, vyr::intrusive_ptr<ICryptoProvider> cryptoProvider,
                              vyr::intrusive_ptr<IHttpCache> httpCache);

    vyr::result_t DownloadCertificatesAsync(const vyr::string_t& url,
                                            vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                            vyr::IAsyncOperationController** controller) override;

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider_;
    vyr::intrusive_ptr<IHttpCache> httpCache_;
};

} // namespace crypto::chain_verifier
