// A collection of certificates in which chain building looks for issuers.
#pragma once

#include <crypto/crypto_provider/certificate.h>

#include <limits>

namespace crypto::crypto_provider {

/// Certificates are told apart by content. An output list is replaced, and only on success.
struct ICertificateStore : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x87C5C9B8;

    /// sFalse when it is already there.
    virtual vyr::result_t AddCertificate(ICertificate* certificate) = 0;
    /// errNotFound when it is not there.
    virtual vyr::result_t DeleteCertificate(ICertificate* certificate) = 0;
    /// Matches by authority key identifier, and by issuer name when that finds nothing; no signature is verified.
    /// sFalse when there is no candidate.
    virtual vyr::result_t FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates) = 0;
    virtual vyr::result_t GetAllCertificates(Certificates* certificates) = 0;
};

struct CertificateStoreSettings
{
    /// A full store evicts the oldest certificate that no search has returned lately.
    std::uint64_t maxCertCount = std::numeric_limits<std::uint64_t>::max();
};

struct ICertificateStoreSettings : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xBC93EE20;

    /// Evicts down to the new bound at once.
    virtual vyr::result_t SetSettings(const CertificateStoreSettings* settings) = 0;
    virtual vyr::result_t GetSettings(CertificateStoreSettings* settings) = 0;
};

/// A thread-safe store in memory. Its creation takes optional CertificateStoreSettings.
inline constexpr vyr::clsid_t kCertificateStoreClassId = 0x9B03D2FD;

} // namespace crypto::crypto_provider
