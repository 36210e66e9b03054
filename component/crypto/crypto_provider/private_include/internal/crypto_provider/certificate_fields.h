// A parsed X.509 certificate (RFC 5280 §4.1). It is valid while the bytes it was parsed from live.
#pragma once

#include <crypto/crypto_provider/public_key_type.h>
#include <internal/crypto_provider/signature_data.h>
#include <vyr/datetime.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider {

struct NameAttribute
{
    vyr::ByteRange type;  ///< Content octets of the OID.
    vyr::ByteRange value; ///< The whole element, so that its string type stays visible.
};

struct NameData
{
    /// In encoded order; an empty relative distinguished name is left out.
    vyr::vector_t<vyr::vector_t<NameAttribute>> rdnSequence;
    vyr::ByteRange encoded; ///< The whole Name element.
};

struct CertificateExtension
{
    vyr::ByteRange id;    ///< Content octets of the OID.
    vyr::ByteRange value; ///< Content octets of extnValue.
    bool critical = false;
};

struct CertificateFields
{
    vyr::ByteRange tbsCertificate; ///< The whole element: what the signature covers.
    vyr::ByteRange serialNumber;   ///< Content octets as they are encoded, most significant first.
    /// The OID of the digest that the signature algorithm implies; empty when none is known.
    vyr::ByteRange signatureDigestAlgorithm;
    NameData issuer;
    vyr::datetime::TimeValue notBefore{};
    vyr::datetime::TimeValue notAfter{};
    NameData subject;
    PublicKeyData subjectPublicKeyInfo;
    PublicKeyType publicKeyType = PublicKeyType::Unknown;
    vyr::ByteRange issuerUniqueID; ///< Content octets, with the unused-bits octet.
    vyr::ByteRange subjectUniqueID;
    /// All of them, undecoded and in encoded order, duplicates included.
    vyr::vector_t<CertificateExtension> extensions;
    SignatureData signature;
};

} // namespace crypto::crypto_provider
