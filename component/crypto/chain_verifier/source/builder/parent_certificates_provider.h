// The builder's two sources of parents that are not trusted themselves: the host's store, and downloads.
#pragma once

#include "download/certificate_downloader.h"

#include <vyr/implements.h>

namespace crypto::chain_verifier {

struct IParentCertificatesProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC1B368E3;

    /// As the downloader's. What comes is added to the store before the callback hears of it.
    virtual vyr::result_t DownloadCertificatesAsync(const vyr::string_t& url,
                                                    vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                                    vyr::IAsyncOperationController** controller) = 0;
    /// The store's candidates; no signature is verified.
    virtual vyr::result_t GetParentCertificates(ICertificate* certificate, Certificates& candidates) = 0;
};

class ParentCertificatesProvider : public vyr::Implements<IParentCertificatesProvider>
{
public:
    ParentCertificatesProvider(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificateStore> store,
                               vyr::intrusive_ptr<ICertificateDownloader> downloader);

    vyr::result_t DownloadCertificatesAsync(const vyr::string_t& url,
                                            vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                            vyr::IAsyncOperationController** controller) override;
    vyr::result_t GetParentCertificates(ICertificate* certificate, Certificates& candidates) override;

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICertificateStore> store_;
    vyr::intrusive_ptr<ICertificateDownloader> downloader_;
};

} // namespace crypto::chain_verifier
