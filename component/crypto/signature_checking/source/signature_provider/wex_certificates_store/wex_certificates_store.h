// Asks the host's cloud service about one certificate, and waits a bounded time for the answer.
#pragma once

#include "signature_provider/details/common_names.h"

#include <vyr/service_locator.h>
#include <wex/facade/file_certificate_reputation.h>

#include <memory>

namespace crypto::signature_checking::internal {

namespace reputation = wex::facade::file_certificate_reputation;

struct IWexCertificatesStore
{
    /// The status that held at `signingTime`. One identifier is enough. A certificate that the cloud does not know is
    /// a failure, and a failure leaves `result` alone.
    virtual vyr::result_t GetCertificateStatusFromWex(const reputation::Sha1Thumbprint* thumbprint,
                                                      const reputation::PublicKeyDigest* publicKey,
                                                      TimeValue signingTime, CertificateStatusResult& result) = 0;
    virtual ~IWexCertificatesStore() = default;
};

struct WexCertificatesStoreCreator
{
    /// Throws when the host has no reputation provider.
    static std::shared_ptr<IWexCertificatesStore> Create(vyr::IServiceLocator* locator);
};

} // namespace crypto::signature_checking::internal
