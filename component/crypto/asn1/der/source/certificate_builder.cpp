#include <crypto/asn1/der/certificate_builder.h>
#include <crypto/asn1/der/element_writers.h>
#include <crypto/asn1/der/encoders.h>
#include <vyr/exception.h>

#include <algorithm>

namespace crypto::asn1::der {
namespace {
constexpr std::size_t kUsualTbsSize = 1024;

/// DER leaves out the default, version 1.
bool WriteVersion(ByteBuilder& builder, std::uint64_t version)
{
    return version == 0 || WriteElement(builder, ContextTag(0),
                                        [&](ByteBuilder& field) { return ByteBuilderAddAsn1Uint64(field, version); });
}

template <class Extensions>
bool WriteExtensions(ByteBuilder& builder, const Extensions& extensions)
{
    const auto writeAll = [&](ByteBuilder& list) {
        return std::all_of(extensions.begin(), extensions.end(), [&](const auto& extension) {
            return WriteExtension(list, extension.extnId, extension.critical, extension.extnValue);
        });
    };
    return extensions.empty() || WriteElement(builder, ContextTag(3), [&](ByteBuilder& field) {
               return WriteElement(field, kAsn1Sequence, writeAll);
           });
}
} // namespace

void CertificateBuilder::SetVersion(std::uint64_t version)
{
    version_ = version;
}

void CertificateBuilder::SetSerialNumber(vyr::Bytes serialNumber)
{
    serialNumber_ = std::move(serialNumber);
}

void CertificateBuilder::SetSignatureAlgorithm(vyr::Bytes algorithm, vyr::Bytes parameters)
{
    signatureAlgorithm_ = std::move(algorithm);
    signatureParameters_ = std::move(parameters);
}

void CertificateBuilder::SetIssuer(vyr::Bytes issuer)
{
    issuer_ = std::move(issuer);
}

void CertificateBuilder::SetValidity(std::uint64_t notBefore, std::uint64_t notAfter)
{
    notBefore_ = notBefore;
    notAfter_ = notAfter;
}

void CertificateBuilder::SetSubject(vyr::Bytes subject)
{
    subject_ = std::move(subject);
}

void CertificateBuilder::SetSubjectPublicKeyInfo(vyr::Bytes subjectPublicKeyInfo)
{
    subjectPublicKeyInfo_ = std::move(subjectPublicKeyInfo);
}

void CertificateBuilder::SetSubjectPublicKey(vyr::ByteRange key, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                                             std::uint8_t unusedBits)
{
    VYR_CHECK(EncodeSubjectPublicKeyInfo(algorithm, parameters, key, subjectPublicKeyInfo_, unusedBits));
}

void CertificateBuilder::AddExtension(vyr::ByteRange oid, vyr::ByteRange value, bool critical)
{
    extensions_.push_back({vyr::Bytes(oid), vyr::Bytes(value), critical});
}

bool CertificateBuilder::Build(vyr::Bytes& tbs) const
{
    const auto writeFields = [this](ByteBuilder& body) {
        return WriteVersion(body, version_) && WriteInteger(body, serialNumber_) &&
               WriteAlgorithmIdentifier(body, signatureAlgorithm_, signatureParameters_) &&
               WriteEncoded(body, issuer_) && WriteValidity(body, notBefore_, notAfter_) &&
               WriteEncoded(body, subject_) && WriteEncoded(body, subjectPublicKeyInfo_) &&
               WriteExtensions(body, extensions_);
    };
    return Encode(kUsualTbsSize, tbs,
                  [&](ByteBuilder& builder) { return WriteElement(builder, kAsn1Sequence, writeFields); });
}

bool CertificateBuilderVisitor::OnVersion(std::uint64_t version)
{
    builder_.SetVersion(version);
    return true;
}

bool CertificateBuilderVisitor::OnSerialNumber(vyr::ByteRange contents)
{
    builder_.SetSerialNumber(vyr::Bytes(contents));
    return true;
}

bool CertificateBuilderVisitor::OnSignatureAlgorithm(vyr::ByteRange algorithm, vyr::ByteRange parameters)
{
    builder_.SetSignatureAlgorithm(vyr::Bytes(algorithm), vyr::Bytes(parameters));
    return true;
}

bool CertificateBuilderVisitor::OnIssuer(vyr::ByteRange name)
{
    builder_.SetIssuer(vyr::Bytes(name));
    return true;
}

bool CertificateBuilderVisitor::OnValidity(std::uint64_t notBefore, std::uint64_t notAfter)
{
    builder_.SetValidity(notBefore, notAfter);
    return true;
}

bool CertificateBuilderVisitor::OnSubject(vyr::ByteRange name)
{
    builder_.SetSubject(vyr::Bytes(name));
    return true;
}

bool CertificateBuilderVisitor::OnSubjectPublicKeyInfo(vyr::ByteRange key, vyr::ByteRange algorithm,
                                                       vyr::ByteRange parameters, std::uint8_t unusedBits)
{
    builder_.SetSubjectPublicKey(key, algorithm, parameters, unusedBits);
    return true;
}

bool CertificateBuilderVisitor::OnExtension(vyr::ByteRange oid, bool critical, vyr::ByteRange value)
{
    builder_.AddExtension(oid, value, critical);
    return true;
}
} // namespace crypto::asn1::der
