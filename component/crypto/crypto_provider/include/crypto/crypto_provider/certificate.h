// One X.509 certificate.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/crypto_provider/public_key_type.h>
#include <vyr/datetime.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider {

struct CertificateFields;

enum class CertificateNameType : std::uint32_t
{
    /// The subject's first common name, else organizational unit, else organization, else e-mail address.
    SimpleName = 0,
    /// The whole distinguished name; empty also when it cannot be rendered.
    Subject = 1,
    Issuer = 2,
};

/// Ranges and fields that it hands out live as long as the certificate. It may be shared between threads.
struct ICertificate : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x43E7571D;

    /// ProviderResult::TrustFailure when the name is not available.
    virtual vyr::result_t GetName(CertificateNameType type, vyr::u16string_t* name) = 0;
    /// The subject's first attribute whose OID has the content octets `type`, or errNotFound.
    virtual vyr::result_t GetNameAttribute(vyr::ByteRange type, vyr::u16string_t* value) = 0;
    /// Least significant byte first.
    virtual vyr::result_t GetSerialNumber(vyr::ByteRange* serialNumber) = 0;
    /// The digest of the whole body.
    virtual vyr::result_t GetThumbprint(HashType type, vyr::Bytes* thumbprint) = 0;
    virtual vyr::result_t GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey) = 0;
    virtual vyr::result_t GetValidityPeriod(vyr::datetime::TimeValue* notBefore,
                                            vyr::datetime::TimeValue* notAfter) = 0;
    /// What SetSelfSigned stored, as sOK or sFalse; errInvalidState before that.
    virtual vyr::result_t IsSelfSigned() = 0;
    virtual vyr::result_t SetSelfSigned(bool selfSigned) = 0;
    /// sOK when the two bodies are equal byte for byte, else sFalse.
    virtual vyr::result_t IsTheSame(ICertificate* other) = 0;
    virtual vyr::result_t GetFields(const CertificateFields** fields) = 0;
    /// The digest that the issuer signed.
    virtual vyr::result_t GetTbsDigest(vyr::ByteRange* digest) = 0;
    /// The DER encoding.
    virtual vyr::result_t GetBody(vyr::ByteRange* body) = 0;
};

using Certificates = vyr::vector_t<vyr::intrusive_ptr<ICertificate>>;

} // namespace crypto::crypto_provider
