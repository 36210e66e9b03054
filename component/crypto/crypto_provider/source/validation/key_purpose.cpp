/*
 * Maps each key purpose to the object identifier that stands for it in an extended key usage
 * extension.
 */
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/path_validator.h>

namespace crypto::crypto_provider {

vyr::ByteRange GetKeyPurposeOid(KeyPurpose purpose) noexcept
{
    namespace oids = asn1::der::key_purposes;
    switch (purpose)
    {
    case KeyPurpose::Any:
        return oids::AnyExtendedKeyUsage();
    case KeyPurpose::ServerAuth:
        return oids::ServerAuth();
    case KeyPurpose::ClientAuth:
        return oids::ClientAuth();
    case KeyPurpose::CodeSigning:
        return oids::CodeSigning();
    case KeyPurpose::EmailProtection:
        return oids::EmailProtection();
    case KeyPurpose::TimeStamping:
        return oids::TimeStamping();
    case KeyPurpose::OcspSigning:
        return oids::OcspSigning();
    }
    // Reached only by a value outside the enumerators above; with no default label, compilers can
    // warn when a new one lacks a case.
    return {};
}

} // namespace crypto::crypto_provider
