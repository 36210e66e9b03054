// The half of a chain element that stands for its certificate.
#pragma once

#include <internal/crypto_provider/certificate_chain.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::common {

/// A derived class adds the status.
class CertificateInChainBase : public vyr::Implements<ICertificateInChain>
{
public:
    // The pointer is taken by value and moved, so the element holds one reference. It must not be
    // null: the forwarding methods use it without a check.
    explicit CertificateInChainBase(vyr::intrusive_ptr<ICertificate> certificate) : certificate_(std::move(certificate))
    {}

    vyr::result_t GetName(CertificateNameType type, vyr::u16string_t* name) override
    {
        return certificate_->GetName(type, name);
    }

    vyr::result_t GetNameAttribute(vyr::ByteRange type, vyr::u16string_t* value) override
    {
        return certificate_->GetNameAttribute(type, value);
    }

    // The range comes from the wrapped certificate, so it is that object, not this element, whose
    // memory it may refer to.
    vyr::result_t GetSerialNumber(vyr::ByteRange* serialNumber) override
    {
        return certificate_->GetSerialNumber(serialNumber);
    }

    vyr::result_t GetThumbprint(HashType type, vyr::Bytes* thumbprint) override
    {
        return certificate_->GetThumbprint(type, thumbprint);
    }

    vyr::result_t GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey) override
    {
        return certificate_->GetPublicKey(type, parameters, publicKey);
    }

    vyr::result_t GetValidityPeriod(vyr::datetime::TimeValue* notBefore, vyr::datetime::TimeValue* notAfter) override
    {
        return certificate_->GetValidityPeriod(notBefore, notAfter);
    }

    // The verdict belongs to the certificate and not to the element, so this also sees one that
    // was set through another chain.
    vyr::result_t IsSelfSigned() override { return certificate_->IsSelfSigned(); }
    // Reaches the other elements that wrap the same certificate object.
    vyr::result_t SetSelfSigned(bool selfSigned) override { return certificate_->SetSelfSigned(selfSigned); }
    // The argument may itself be a chain element, as it is when a chain looks for duplicates; its
    // GetBody then forwards to the certificate inside.
    vyr::result_t IsTheSame(ICertificate* other) override { return certificate_->IsTheSame(other); }
    vyr::result_t GetFields(const CertificateFields** fields) override { return certificate_->GetFields(fields); }
    vyr::result_t GetTbsDigest(vyr::ByteRange* digest) override { return certificate_->GetTbsDigest(digest); }
    vyr::result_t GetBody(vyr::ByteRange* body) override { return certificate_->GetBody(body); }
    // Borrowed, with no reference added. A partial duplicate of a chain wraps this pointer, so its
    // elements do not nest around the old ones and their status.
    ICertificate* GetCertificate() override { return certificate_.get(); }

private:
    // Set once by the constructor; it keeps the certificate alive as long as the element.
    vyr::intrusive_ptr<ICertificate> certificate_;
};

} // namespace crypto::crypto_provider::common
