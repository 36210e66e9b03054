// Asks the caller's certificate checker for its opinion of a certificate.
#pragma once

#include <crypto/crypto_provider/certificate.h>
#include <crypto/crypto_provider/certificate_checker.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider {

/// The time at which a signature is judged.
struct VerificationTimeStamp
{
    bool fromTimestamp = false;
    vyr::datetime::TimeValue time{};
    /// The verification time, zero when unknown.
    vyr::datetime::TimeValue now{};

    /// The signing time unless it is zero, else the verification time.
    static VerificationTimeStamp Choose(vyr::datetime::TimeValue signingTime,
                                        vyr::datetime::TimeValue verificationTime) noexcept;

    /// Zero unless the time comes from a timestamp.
    vyr::datetime::TimeValue GetSigningTime() const noexcept;
};

struct CertificateWithType
{
    ICertificate* certificate = nullptr;
    CertificateType type = CertificateType::End;
};

/// Asks through the newest checker interface that `checker` answers, and returns what the checker returns.
vyr::result_t QueryCertificateChecker(vyr::IObject* checker, const CertificateCheckInfo& info,
                                      CustomCertificateStatus* status);

class CertificateStatusGetter
{
public:
    /// The checker may be null, and must outlive the getter.
    CertificateStatusGetter(vyr::ITracer* tracer, vyr::IObject* checker, VerificationTimeStamp time,
                            ChainType chainType);

    /// The checker's verdict, corrected for the certificate's place and for the time: distrust that begins later
    /// reads as Unknown, in a timestamp's chain only when it begins after the verification time. Without a checker
    /// gives ProviderResult::NoCustomStatus and leaves `status` alone.
    vyr::result_t GetCertificateStatus(const CertificateWithType& certificate, CustomCertificateStatus* status) const;

    bool HasCertificateChecker() const noexcept { return checker_ != nullptr; }
    const VerificationTimeStamp& GetTimeToCheck() const noexcept { return time_; }
    ChainType GetChainType() const noexcept { return chainType_; }

private:
    vyr::result_t AskChecker(const CertificateWithType& certificate, CustomCertificateStatus* status) const;
    void Correct(CertificateType type, CustomCertificateStatus& status) const;
    /// Whether a distrust that begins at `begins` is in force for this chain.
    bool IsInForce(vyr::datetime::TimeValue begins) const noexcept;

    vyr::TracerHolder tracer_;
    vyr::IObject* checker_;
    VerificationTimeStamp time_;
    ChainType chainType_;
};

} // namespace crypto::crypto_provider
