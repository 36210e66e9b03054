// The host's answer to whom a file's signer may be trusted by: anchors, and verdicts on single certificates and keys.
#pragma once

#include <crypto/crypto_provider/certificate_checker.h>
#include <host/pki_files.h>
#include <vyr/implements.h>

#include <memory>

namespace host {

/// Filled first; from then on any number of threads may ask it.
class CertificateChecker : public vyr::Implements<crypto::crypto_provider::ICertificateChecker2,
                                                  crypto::crypto_provider::ITrustedCertificateProvider>
{
public:
    using Status = crypto::crypto_provider::CertificateStatus;

    CertificateChecker();
    ~CertificateChecker();

    /// The paths are those of ReadPkiObjects.
    void AddRoots(const std::vector<std::string>& paths);
    /// For certificates and for public keys; both answer for a bare key, such as a strong name's. A distrusted key
    /// also condemns every certificate that has it, while a trusted one vouches for none: anyone can make a certificate
    /// around it. Distrust outweighs trust.
    void SetStatus(const std::vector<std::string>& paths, Status status);

    vyr::result_t GetCertificateStatus(const crypto::crypto_provider::CertificateCheckInfo* info,
                                       crypto::crypto_provider::CustomCertificateStatus* status) override;
    vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents) override;

private:
    struct Root;
    struct Listed;

    std::vector<Root> roots_;
    std::vector<Listed> listed_;
};

} // namespace host
