// The record in which the status of one certificate is kept during a check, and the ways to name that certificate.
#pragma once

#include "extended_signature_info.h"

#include <optional>

namespace crypto::signature_checking {

struct ExtendedCertificateStatusResult
{
    CertificateStatusResult status;
    vyr::Bytes serializedCertificateId;
    TimeValue certificateSigningTime;
    CertificateStatusSource certificateStatusSource = CertificateStatusSource::Invalid;
    ChainType chainType = ChainType::Content;
    CertificateType certificateType = CertificateType::End;
    /// The question named the certificate by its thumbprint alone, as a stored hint does, so a distrust of its key
    /// could not be seen. Never stored.
    bool askedWithoutKey = false;
    /// A distrust that begins later, from whichever source, when it only limits a trust in `status`: in a timestamp's
    /// chain it is the answer once it has begun. Never stored.
    std::optional<CertificateStatusResult> laterDistrust;
};

using CertificateStatuses = vyr::vector_t<ExtendedCertificateStatusResult>;

enum class CertificateIdKind : std::uint32_t
{
    Thumbprint = 0,
    PublicKey = 1,
};

struct CertificateId
{
    CertificateIdKind kind = CertificateIdKind::Thumbprint;
    /// By the kind, a HashType or a PublicKeyType.
    std::uint32_t type = 0;
    vyr::Bytes value;
};

/// A certificate is named by its thumbprint; a query without one is about a bare public key.
CertificateIdKind GetCertificateIdKind(const CertificateCheckInfo& query) noexcept;
/// The bytes under which the answer to `query` is cached.
vyr::ByteRange GetCertificateKey(const CertificateCheckInfo& query) noexcept;

vyr::Bytes SerializeCertificateId(const CertificateCheckInfo& query);
/// Throws std::out_of_range for an identifier that is cut short. Bytes behind it are ignored.
CertificateId DeserializeCertificateId(vyr::ByteRange serialized);

/// The record of what `source` answered to `query`. The chain and certificate types are left to the caller.
ExtendedCertificateStatusResult MakeStatusRecord(const CertificateCheckInfo& query, CertificateStatusSource source,
                                                 const CertificateStatusResult& answer);

} // namespace crypto::signature_checking
