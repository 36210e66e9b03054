#include <crypto/asn1/der/asnd/certificate.h>
#include <crypto/asn1/der/asnd/gost_key.h>
#include <crypto/asn1/der/oids.h>

#include "results.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace crypto::asn1::der {
namespace {
AsndResult StoreExtension(AsndCertificate& certificate, ByteSpan oid, bool critical, ByteSpan value)
{
    const auto parseOnce = [&](bool& seen, auto parse, auto& record) {
        return std::exchange(seen, true) ? AsndResult::Malformed : parse(critical, value, record);
    };

    if (oid == certificate_extensions::AuthorityKeyIdentifier())
        return parseOnce(certificate.hasAuthorityKeyIdentifier, AsndParseAuthorityKeyIdentifier,
                         certificate.authorityKeyIdentifier);
    if (oid == certificate_extensions::SubjectKeyIdentifier())
        return parseOnce(certificate.hasSubjectKeyIdentifier, AsndParseSubjectKeyIdentifier,
                         certificate.subjectKeyIdentifier);
    if (oid == certificate_extensions::BasicConstraints())
        return parseOnce(certificate.hasBasicConstraints, AsndParseBasicConstraints, certificate.basicConstraints);
    if (oid == certificate_extensions::KeyUsage())
        return parseOnce(certificate.hasKeyUsage, AsndParseKeyUsage, certificate.keyUsage);
    if (oid == certificate_extensions::ExtendedKeyUsage())
        return parseOnce(certificate.hasExtendedKeyUsage, AsndParseExtendedKeyUsage, certificate.extendedKeyUsage);
    if (oid == qel::QelCertificateExtensionCustomPurposes())
        return parseOnce(certificate.hasCustomPurposes, AsndParseCustomPurposes, certificate.customPurposes);
    if (oid == certificate_extensions::CrlDistributionPoints())
    {
        certificate.crlDistributionPoints = {oid, critical, value};
        return WellFormed(!std::exchange(certificate.hasCrlDistributionPoints, true));
    }

    ++certificate.unknownExtensionCount;
    if (critical)
        ++certificate.unknownCriticalExtensionCount;
    return AsndResult::Ok;
}

class CertificateFiller final : public TbsCertificateVisitorBase
{
public:
    explicit CertificateFiller(AsndCertificate& certificate) : certificate_(certificate) {}

    /// Why the walk was stopped.
    AsndResult ExtensionResult() const { return extensionResult_; }

    /// RFC 5280 §4.2 allows one instance of an extension; this holds for the unknown ones too.
    bool RepeatsAnExtension()
    {
        std::sort(extensionIds_.begin(), extensionIds_.end());
        return std::adjacent_find(extensionIds_.begin(), extensionIds_.end()) != extensionIds_.end();
    }

    bool OnVersion(std::uint64_t version) override { return Store(certificate_.version, version); }
    bool OnSerialNumber(ByteSpan contents) override { return Store(certificate_.serialNumber, contents); }
    bool OnIssuer(ByteSpan name) override { return Store(certificate_.issuer, name); }
    bool OnSubject(ByteSpan name) override { return Store(certificate_.subject, name); }

    bool OnSignatureAlgorithm(ByteSpan algorithm, ByteSpan parameters) override
    {
        return Store(certificate_.tbsSignature, {algorithm, parameters});
    }

    bool OnValidity(std::uint64_t notBefore, std::uint64_t notAfter) override
    {
        return Store(certificate_.notBefore, notBefore) && Store(certificate_.notAfter, notAfter);
    }

    bool OnSubjectPublicKeyInfo(ByteSpan key, ByteSpan algorithm, ByteSpan parameters, std::uint8_t) override
    {
        return Store(certificate_.subjectPublicKey, key) &&
               Store(certificate_.subjectPublicKeyAlgorithm, {algorithm, parameters});
    }

    bool OnExtension(ByteSpan oid, bool critical, ByteSpan value) override
    {
        extensionIds_.push_back(oid);
        extensionResult_ = StoreExtension(certificate_, oid, critical, value);
        return IsOk(extensionResult_);
    }

private:
    template <class T>
    static bool Store(T& field, const T& value)
    {
        field = value;
        return true;
    }

    AsndCertificate& certificate_;
    AsndResult extensionResult_ = AsndResult::Ok;
    std::vector<ByteSpan> extensionIds_;
};
} // namespace

AsndResult AsndParseCertificate(ByteSpan input, AsndCertificate& certificate)
{
    ASND_TRY(AsndParseSignedStructure(input, certificate.tbsCertificate, certificate.signatureAlgorithm,
                                      certificate.signatureValue, &certificate.signatureUnusedBits));
    CertificateFiller filler(certificate);
    const AsndResult result = AsndParseTbsCertificate(certificate.tbsCertificate, filler);
    if (result == AsndResult::Stopped)
        return filler.ExtensionResult();
    return IsOk(result) && filler.RepeatsAnExtension() ? AsndResult::Malformed : result;
}

AsndResult AsndValidateCertificate(const AsndCertificate& certificate)
{
    if (certificate.signatureAlgorithm != certificate.tbsSignature)
        return AsndResult::Mismatch;
    return AsndValidateGostKeyAlgorithm(certificate.subjectPublicKeyAlgorithm);
}

AsndResult AsndParseAndValidateCertificate(ByteSpan input, AsndCertificate& certificate)
{
    AsndCertificate parsed;
    ASND_TRY(AsndParseCertificate(input, parsed));
    ASND_TRY(AsndValidateCertificate(parsed));
    certificate = std::move(parsed);
    return AsndResult::Ok;
}
} // namespace crypto::asn1::der
