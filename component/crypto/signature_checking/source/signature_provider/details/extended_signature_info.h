// The whole signature state of one module: the verdict, how long it holds and what it rests on.
#pragma once

#include "common_names.h"

#include <crypto/hash_value.h>

namespace crypto::signature_checking {

enum class CertificateStatusSource : std::uint32_t
{
    Invalid = 0,
    NotFound = 1,
    CertDb = 2,
    Wex = 4,
    SystemStore = 8,
};

/// The stored form of one answer of the certificate checker.
struct CertificateHint
{
    vyr::Bytes serializedCertificateId;
    TimeValue certificateSigningTime;
    CertificateStatusSource certificateStatusSource = CertificateStatusSource::Invalid;
    ChainType chainType = ChainType::Content;
    CertificateType certificateType = CertificateType::End;
    CertificateFlags certificateFlags;
    CertificateStatus certificateStatus = CertificateStatus::Unknown;
    std::uint32_t ttl = 0;
    TimeValue certificateEndDate;
    VerdictSource verdictSource = VerdictSource::None;

    bool operator==(const CertificateHint&) const = default;
};

using CertificateHints = vyr::vector_t<CertificateHint>;

struct ExtendedSignatureInfo : SignatureInfo
{
    TimeValue verdictExpirationTime;
    /// Its id is a FileHashType.
    HashValue fileHash;
    /// The end of the moratorium, during which nothing is asked again unless the circumstances change.
    TimeValue recheckDate;
    /// Of the request that produced the state.
    SignatureCheckFlags signatureCheckFlags;
    /// The statuses on which the verdict rests.
    CertificateHints primaryHints;
    /// Other answers of the cloud, kept for the day when it is silent.
    CertificateHints shadowHints;

    bool operator==(const ExtendedSignatureInfo&) const = default;
};

/// From the verifier's "0a 1b 2c", least significant byte first, to "2c1b0a".
vyr::u16string_t ConvertSerialNumber(vyr::u16string_view groups);

} // namespace crypto::signature_checking
