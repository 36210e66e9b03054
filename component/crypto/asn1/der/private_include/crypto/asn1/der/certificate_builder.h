// A TBSCertificate that can be filled from an existing one, changed field by field and encoded again.
#pragma once

#include <crypto/asn1/der/visitors.h>
#include <vyr/vector.h>

namespace crypto::asn1::der {
/// Owns a copy of every field, in the forms that TbsCertificateVisitorBase receives.
class CertificateBuilder
{
public:
    void SetVersion(std::uint64_t version);
    void SetSerialNumber(vyr::Bytes serialNumber);
    void SetSignatureAlgorithm(vyr::Bytes algorithm, vyr::Bytes parameters);
    void SetIssuer(vyr::Bytes issuer);
    void SetValidity(std::uint64_t notBefore, std::uint64_t notAfter);
    void SetSubject(vyr::Bytes subject);
    void SetSubjectPublicKeyInfo(vyr::Bytes subjectPublicKeyInfo);
    /// Throws vyr::CheckFailedException when the key cannot be encoded.
    void SetSubjectPublicKey(vyr::ByteRange key, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                             std::uint8_t unusedBits);
    void AddExtension(vyr::ByteRange oid, vyr::ByteRange value, bool critical);

    /// Replaces `tbs` only on success.
    bool Build(vyr::Bytes& tbs) const;

private:
    static constexpr std::uint64_t kVersion3 = 2;

    struct Extension
    {
        vyr::Bytes extnId;
        vyr::Bytes extnValue;
        bool critical = false;
    };

    std::uint64_t version_ = kVersion3;
    vyr::Bytes serialNumber_;
    vyr::Bytes signatureAlgorithm_;
    vyr::Bytes signatureParameters_;
    vyr::Bytes issuer_;
    std::uint64_t notBefore_ = 0;
    std::uint64_t notAfter_ = 0;
    vyr::Bytes subject_;
    vyr::Bytes subjectPublicKeyInfo_;
    vyr::vector_t<Extension> extensions_;
};

/// Copies every field of a walk into a builder. The unique identifiers are not reported, and so are lost.
class CertificateBuilderVisitor : public TbsCertificateVisitorBase
{
public:
    explicit CertificateBuilderVisitor(CertificateBuilder& builder) : builder_(builder) {}

    bool OnVersion(std::uint64_t version) override;
    bool OnSerialNumber(vyr::ByteRange contents) override;
    bool OnSignatureAlgorithm(vyr::ByteRange algorithm, vyr::ByteRange parameters) override;
    bool OnIssuer(vyr::ByteRange name) override;
    bool OnValidity(std::uint64_t notBefore, std::uint64_t notAfter) override;
    bool OnSubject(vyr::ByteRange name) override;
    bool OnSubjectPublicKeyInfo(vyr::ByteRange key, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                                std::uint8_t unusedBits) override;
    bool OnExtension(vyr::ByteRange oid, bool critical, vyr::ByteRange value) override;

private:
    CertificateBuilder& builder_;
};
} // namespace crypto::asn1::der
