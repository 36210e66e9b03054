// What the caller of a verification offers so that it, and not the system, decides whom to trust.
#pragma once

#include <crypto/crypto_provider/certificate_status.h>
#include <vyr/object.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider {

struct ICertificateChecker2 : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x5452F483;

    /// A certificate that the checker does not know is no failure: its result is Unknown.
    virtual vyr::result_t GetCertificateStatus(const CertificateCheckInfo* info, CustomCertificateStatus* status) = 0;
};

/// Asked only of a checker that lacks ICertificateChecker2.
struct ICertificateChecker : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x83C9DAE2;

    virtual vyr::result_t GetCertificateStatus(const CertificateCheckInfo* info, ShortCertificateStatus* status) = 0;
};

struct ITrustedCertificateProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xB4C75DE5;

    /// The DER bodies of the trusted certificates that may have issued `child`; the caller verifies the signatures.
    /// The bodies stay valid until the provider is called again.
    virtual vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents) = 0;
};

} // namespace crypto::crypto_provider
