/*
 * Asks a pluggable checker for its verdict on a certificate and fits the answer to the chain being
 * verified. The certificate's details are gathered into a query, sent through whichever of two
 * interfaces the checker offers, and the reply is then corrected for the certificate's place in
 * the chain and for distrust that has a date. The chosen signing and verification times go into
 * both the query and that correction.
 */
#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/certificate_status_getter.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

namespace crypto::crypto_provider {
namespace {

using vyr::datetime::TimeValue;

// A serial number that cannot be read gives an empty text, so the query goes out without it.
vyr::u16string_t GetSerialNumberText(ICertificate& certificate)
{
    vyr::ByteRange serialNumber;
    if (vyr::FAILED(certificate.GetSerialNumber(&serialNumber)))
        return {};
    return vyr::text::ToUtf16(vyr::Format(vyr::text::hex_bytes(serialNumber, "", " ")));
}

vyr::u16string_t GetNameOrNothing(ICertificate& certificate, CertificateNameType type)
{
    vyr::u16string_t name;
    certificate.GetName(type, &name);
    return name;
}

} // namespace

// A zero signing time means that there is no timestamp. With a verification time of 500, a signing
// time of 300 gives {true, 300, 500} and a signing time of 0 gives {false, 500, 500}.
VerificationTimeStamp VerificationTimeStamp::Choose(TimeValue signingTime, TimeValue verificationTime) noexcept
{
    const bool stamped = signingTime != TimeValue{};
    return {stamped, stamped ? signingTime : verificationTime, verificationTime};
}

// Returns zero when the stored time is merely the verification time, so that the checker is not
// told of a signing time that no timestamp supports.
TimeValue VerificationTimeStamp::GetSigningTime() const noexcept
{
    return fromTimestamp ? time : TimeValue{};
}

vyr::result_t QueryCertificateChecker(vyr::IObject* checker, const CertificateCheckInfo& info,
                                      CustomCertificateStatus* status)
{
    // The newer interface is tried first because it fills the full status; the older one returns a
    // shorter answer, which is converted below without any certificate flags.
    if (const auto current = vyr::TryQueryInterface<ICertificateChecker2>(checker))
        return current->GetCertificateStatus(&info, status);

    const auto older = vyr::TryQueryInterface<ICertificateChecker>(checker);
    if (!older)
        return vyr::errInterfaceNotSupported;
    ShortCertificateStatus answer;
    const vyr::result_t result = older->GetCertificateStatus(&info, &answer);
    *status = {answer.result, answer.ttl, answer.certificateEndDate, answer.verdictSource};
    return result;
}

CertificateStatusGetter::CertificateStatusGetter(vyr::ITracer* tracer, vyr::IObject* checker,
                                                 VerificationTimeStamp time, ChainType chainType)
    : tracer_(CreateCryptTracer(tracer)), checker_(checker), time_(time), chainType_(chainType)
{}

vyr::result_t CertificateStatusGetter::GetCertificateStatus(const CertificateWithType& certificate,
                                                            CustomCertificateStatus* status) const
{
    // The status is not written in this case, so a caller must look at the result code before
    // reading it.
    if (!checker_)
        return ProviderResult::NoCustomStatus;

    // Correction runs only on an answer that was obtained; after a failure the status is left
    // uncorrected.
    VYR_PASS_IF_FAILED(AskChecker(certificate, status));
    Correct(certificate.type, *status);
    return vyr::sOK;
}

vyr::result_t CertificateStatusGetter::AskChecker(const CertificateWithType& certificate,
                                                  CustomCertificateStatus* status) const
{
    ICertificate& subject = *certificate.certificate;
    const vyr::u16string_t serialNumber = GetSerialNumberText(subject);
    const vyr::u16string_t issuerName = GetNameOrNothing(subject, CertificateNameType::Issuer);
    const vyr::u16string_t subjectName = GetNameOrNothing(subject, CertificateNameType::Subject);

    CertificateCheckInfo info;
    vyr::Bytes thumbprint;
    vyr::Bytes keyParameters;
    vyr::Bytes publicKey;
    // The thumbprint and the public key are required, and failing to read either ends the query.
    // The names, serial number and validity period are optional, and their failures are passed
    // over.
    VYR_RETURN_IF_FAILED(tracer_, subject.GetThumbprint(HashType::Sha1, &thumbprint));
    VYR_RETURN_IF_FAILED(tracer_, subject.GetPublicKey(&info.publicKeyType, &keyParameters, &publicKey));
    subject.GetValidityPeriod(&info.notBefore, &info.notAfter);

    info.chainType = chainType_;
    info.certificateType = certificate.type;
    info.signingTime = time_.GetSigningTime();
    info.certificateSerialNumber = serialNumber;
    info.issuerName = issuerName;
    info.thumbprintHashType = HashType::Sha1;
    info.certificateThumbprint = thumbprint;
    info.certificatePublicKey = publicKey;
    info.subjectName = subjectName;

    *status = {};
    // The status has just been reset, so a member that the checker does not fill keeps its default
    // and not a value from an earlier query.
    VYR_RETURN_IF_FAILED(tracer_, QueryCertificateChecker(checker_, info, status));
    return vyr::sOK;
}

/// In a timestamp's chain at the verification time, not at the time that the timestamp itself claims: whoever holds a
/// distrusted key of that chain can make a token with any time, and once the key may be compromised no token's time
/// proves anything (RFC 3161 §4). A distrust that has not begun by then spares the chain as it spares a signature
/// without a timestamp. Without a verification time, every distrust there is in force.
bool CertificateStatusGetter::IsInForce(TimeValue begins) const noexcept
{
    // With a signing time of 300, a verification time of 500 and distrust from 400, a content
    // chain is spared because 400 <= 300 is false, while a timestamp chain is distrusted because
    // 400 <= 500 holds.
    if (chainType_ != ChainType::Timestamp)
        return begins <= time_.time;
    return time_.now == TimeValue{} || begins <= time_.now;
}

void CertificateStatusGetter::Correct(CertificateType type, CustomCertificateStatus& status) const
{
    // The flag survives only on the end certificate of a content chain; on any other certificate
    // it is dropped, whatever the checker said.
    if (type != CertificateType::End || chainType_ != ChainType::Content)
        status.certificateFlags.Clear(CertificateFlag::SignedByFenwa);

    // Distrust with an end date spares what was signed before that date.
    if (status.result == CertificateStatus::Untrusted)
    {
        if (!IsInForce(status.certificateEndDate))
            status.result = CertificateStatus::Unknown;
        // The date has served its purpose once it is compared, so it is cleared in either case:
        // callers see a distrust in force without a date, or no distrust. For other verdicts the
        // checker's date stays.
        status.certificateEndDate = {};
    }
    // This must follow the block above, since a distrust not yet in force has just become Unknown
    // there. The reset also discards the rest of the answer, such as its ttl, flags and verdict
    // source.
    if (status.result == CertificateStatus::Unknown)
        status = {};
}

} // namespace crypto::crypto_provider
