// The views into a certificate by which stores match it with its issuer.
#pragma once

#include <vyr/range.h>

namespace crypto {
/// What a certificate says about itself.
struct SubjectCertificateParts
{
    vyr::ByteRange keyIdentifier;    ///< Empty without a subjectKeyIdentifier extension.
    vyr::ByteRange serialNumber;     ///< Contents of the INTEGER.
    vyr::ByteRange subject;          ///< The whole Name element.
    vyr::ByteRange subjectPublicKey; ///< Data of the BIT STRING.
};

/// What a certificate says about its issuer. The first three come from the authorityKeyIdentifier and may be empty.
struct CertificateParts
{
    vyr::ByteRange keyIdentifier;
    vyr::ByteRange authorityCertIssuer; ///< GeneralName elements, one after another.
    vyr::ByteRange authorityCertSerialNumber;
    vyr::ByteRange issuer; ///< The whole Name element.
};
} // namespace crypto
