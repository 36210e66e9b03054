// The read-only views of the two opened certificate databases. Any number of threads may use one at a time.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <vyr/datetime.h>
#include <vyr/vector.h>

namespace crypto::cdb2 {

struct CertificatePublicKey
{
    /// A crypto_provider::PublicKeyType. The database tells kinds apart by the low byte.
    std::uint32_t keyType = 0;
    vyr::ByteRange value;
};

struct CertificateThumbprint
{
    crypto_provider::HashType hashType = crypto_provider::HashType::None;
    vyr::ByteRange value;
};

/// A database may hold any other value too, which says nothing about the certificate.
enum class LocalStatus : std::uint8_t
{
    Untrusted = 0,
    Trusted = 1,
    ExplicitlyTrusted = 3,
};

/// A field that the database's record does not carry is zero.
struct LocalCertificateStatus
{
    LocalStatus status = LocalStatus::Untrusted;
    vyr::datetime::TimeValue certificateEndDate;
    /// In seconds.
    std::uint32_t ttl = 0;
    std::uint32_t certificateFlags = 0;

    bool operator==(const LocalCertificateStatus&) const = default;
};

/// The reputation database. A failure leaves the outputs alone.
struct ILocalCertificatesStore
{
    /// errNotFound when the database has no record.
    virtual vyr::result_t GetStatus(const CertificatePublicKey& publicKey, LocalCertificateStatus& status) = 0;
    /// Also errInvalidArgument when the database keeps thumbprints of another algorithm.
    virtual vyr::result_t GetStatus(const CertificateThumbprint& thumbprint, LocalCertificateStatus& status) = 0;
    virtual vyr::result_t GetBaseVersion(std::uint64_t& version) = 0;
    /// For the provider: the store goes on answering, and removes its index file when its last holder lets go.
    virtual void Retire() = 0;
    virtual ~ILocalCertificatesStore() = default;
};

/// The root database. A failure leaves the outputs alone.
struct ILocalRootCertificatesStore
{
    /// The trusted certificates whose names or identifiers fit the issuer of `child`; no signature is checked. They
    /// are distinct, ordered by their bytes, and valid only while the store is held.
    virtual vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>& parents) = 0;
    virtual vyr::result_t GetBaseVersion(std::uint64_t& version) = 0;
    /// See ILocalCertificatesStore::Retire.
    virtual void Retire() = 0;
    virtual ~ILocalRootCertificatesStore() = default;
};

} // namespace crypto::cdb2
