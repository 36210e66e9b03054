// Fetching the certificates at a URL.
#pragma once

#include "provider_types.h"

#include <vyr/async_operation.h>

namespace crypto::chain_verifier {

/// One of the two is called once, on the thread that completes the request.
struct ICertificateDownloaderCallback : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x62253233;

    /// The certificates that could be read, possibly none.
    virtual vyr::result_t OnSuccess(Certificates certificates) = 0;
    /// sFalse stands for an answer other than 200.
    virtual vyr::result_t OnFailure(vyr::result_t result) = 0;
};

struct ICertificateDownloader : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x3938D812;

    /// errNotSupported unless the scheme is "http" or "https". After a failure the callback is not called.
    virtual vyr::result_t DownloadCertificatesAsync(const vyr::string_t& url,
                                                    vyr::intrusive_ptr<ICertificateDownloaderCallback> callback,
                                                    vyr::IAsyncOperationController** controller) = 0;
};

} // namespace crypto::chain_verifier
