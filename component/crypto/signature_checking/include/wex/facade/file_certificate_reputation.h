// The host's cloud service that knows the reputation of certificates.
#pragma once

#include <vyr/async_operation.h>
#include <vyr/datetime.h>
#include <vyr/vector.h>

namespace wex::facade::file_certificate_reputation {

/// The SHA-1 of a certificate.
using Sha1Thumbprint = std::array<std::uint8_t, 20>;
/// The SHA-256 of a public key.
using PublicKeyDigest = std::array<std::uint8_t, 32>;

/// Any other value says nothing about the certificate.
enum class Status : std::uint32_t
{
    None = 0,
    ExplicitlyTrusted = 1,
    Trusted = 2,
    Untrusted = 4,
};

/// By what the service found the certificate.
enum class Source : std::uint32_t
{
    None = 0,
    Thumbprint = 1,
    PublicKey = 2,
};

struct StatusEntry
{
    Status status = Status::None;
    /// From when the status holds.
    vyr::datetime::TimeValue issuedDateTime;
};

struct CertificateReputation
{
    /// In seconds.
    std::uint32_t ttl = 0;
    /// The earliest first.
    vyr::vector_t<StatusEntry> statusList;
    Source source = Source::None;
};

/// The host calls exactly one of the two, on any thread, before the operation counts as ended.
struct ICertificateReputationCallback : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x11568CAC;

    virtual vyr::result_t OperationCompleted(const CertificateReputation* reputation) = 0;
    virtual vyr::result_t OperationFailed(vyr::result_t code) = 0;
};

/// The one mode in which the module asks; what it means is up to the host.
inline constexpr std::uint32_t kRequestMode = 1;

struct ICertificateReputationProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9E9D8066;

    /// One of the two identifiers is null, and the other is valid only during the call. A provider that has answered
    /// by the time it returns need not give a controller.
    virtual vyr::result_t GetReputation(const Sha1Thumbprint* thumbprint, const PublicKeyDigest* publicKey,
                                        std::uint32_t mode, ICertificateReputationCallback* callback,
                                        vyr::IAsyncOperationController** controller) = 0;
};

} // namespace wex::facade::file_certificate_reputation
