// The host's service that collects the statuses found for the signers of files.
#pragma once

#include <crypto/crypto_provider/certificate_status.h>
#include <ulvan/io_hash_provider.h>
#include <vyr/vector.h>

namespace ulvan::statistics {

struct CertificateStatusStatistic
{
    /// Of the file, like `sha256`; zero when the host's hash provider gave none.
    Md5Digest md5{};
    vyr::datetime::TimeValue signingTime;
    vyr::u16string_t serialNumber;
    vyr::u16string_t issuerName;
    crypto::crypto_provider::HashType thumbprintHashType{};
    vyr::Bytes thumbprintHash;
    crypto::crypto_provider::PublicKeyType publicKeyType{};
    vyr::Bytes publicKeyValue;
    vyr::u16string_t subjectName;
    /// The version of the reputation database.
    std::uint64_t baseRevision = 0;
    crypto::crypto_provider::CertificateStatus status{};
    Sha256Digest sha256{};
};

/// Only ever handed out by the checker below, so the module never queries for its id.
struct ICertificateStatusStatisticsSender : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x814C1F26;

    virtual vyr::result_t Send(const CertificateStatusStatistic* statistic) = 0;
};

struct ICertificateStatusStatisticsChecker : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x814C1F25;

    /// sOK and a sender when a report on this status is wanted now, sFalse when it is not.
    virtual vyr::result_t GetSender(const crypto::crypto_provider::CertificateStatus* status,
                                    ICertificateStatusStatisticsSender** sender) = 0;
};

} // namespace ulvan::statistics
