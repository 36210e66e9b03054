/*
 * Writes an OID to a text stream as a readable name, or as numbers when it has no name. The stream
 * operator looks the octets up in a constant table and picks the form that the OidText asks for;
 * without a row it falls back to WriteDotted, which in turn falls back to hexadecimal. The table
 * never changes at run time, so lookups share no mutable state. A new name needs only a new row.
 */
#include "oid_names.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/qel/core/records.h>
#include <crypto/qel/purposes.h>

namespace crypto::qel {
namespace {

using namespace asn1::der;

// One row of the table. It holds only views and pointers, to octets and string literals that live
// as long as the program, so a row can be a constant and be handed out by address.
struct OidName
{
    vyr::ByteRange oid;
    const char* longName;
    // The short form prints this with no number beside it, so it must tell OIDs apart by itself.
    // The three rows for Gost2012_256 differ in their prefix: hash, encryption and signature.
    const char* shortName;
};

// The long name is that of the constant.
#define OWN_OID(constant, shortName)                                                                                   \
    OidName                                                                                                            \
    {                                                                                                                  \
        constant(), #constant, shortName                                                                               \
    }
// Like OWN_OID, but the long name gets a pair of parentheses: digest_algorithms::Sha1 becomes
// "digest_algorithms::Sha1()", while OWN_OID leaves QelCertificatePurposeCodeSign bare. The text
// is the argument as written, so renaming a constant or changing its qualifier changes the output.
#define STANDARD_OID(constant, shortName)                                                                              \
    OidName                                                                                                            \
    {                                                                                                                  \
        constant(), #constant "()", shortName                                                                          \
    }

// The search goes from top to bottom, so of two rows with the same OID only the upper one would be
// found. Being constexpr, the table needs each constant to give its octets at compile time, and no
// start-up code has to run before it is used. Among the directory names, SN is the surname; a
// serial number is SERIALNUMBER.
constexpr OidName kQelOidNameTable[] = {
    OWN_OID(QelCertificateExtensionCustomPurposes, "CertificateExtension-QelPurposes"),
    OWN_OID(QelContentTypeEmbeddedSignature, "ContentTypeEmbedded-QelSignature"),
    OWN_OID(QelEncapsulatedContentTypeExternalSignature, "EncapsulatedContentType-QelExternalSignature"),
    OWN_OID(QelEncapsulatedContentTypeEmbeddedSignature, "EncapsulatedContentType-QelEmbeddedSignature"),
    OWN_OID(QelCertificatePurposeFenwaPublic, "PurposeFenwaPublic"),
    OWN_OID(QelCertificatePurposeCodeSign, "PurposeCodeSign"),
    OWN_OID(QelCertificatePurposeUpdateableBasesSign, "PurposeUpdateableBasesSign"),
    OWN_OID(QelCertificatePurposeDalvSign, "PurposeDalvSign"),
    OWN_OID(QelCertificatePurposeProductUpdateIndexSign, "PurposeProductUpdateIndexSign"),
    OWN_OID(QelCertificatePurposeZulFeatureFlagsSign, "PurposeZulFeatureFlagsSign"),
    OWN_OID(QelCertificatePurposeFenwaInternal, "PurposeFenwaInternal"),
    OWN_OID(QelCertificatePurposeMorwSign, "PurposeMorwSign"),
    OWN_OID(QelCertificatePurposeTestCertHolderSign, "PurposeTestCertHolderSign"),

    STANDARD_OID(digest_algorithms::Sha1, "hash-Sha1"),
    STANDARD_OID(digest_algorithms::Sha256, "hash-Sha256"),
    STANDARD_OID(digest_algorithms::Sha384, "hash-Sha384"),
    STANDARD_OID(digest_algorithms::Sha512, "hash-Sha512"),
    STANDARD_OID(digest_algorithms::Md2, "hash-Md2"),
    STANDARD_OID(digest_algorithms::Md5, "hash-Md5"),
    STANDARD_OID(digest_algorithms::Gost2012_256, "hash-Gost2012_256"),
    STANDARD_OID(digest_algorithms::Gost2012_512, "hash-Gost2012_512"),

    STANDARD_OID(encryption_algorithms::Rsa, "encryption-Rsa"),
    STANDARD_OID(encryption_algorithms::Dsa, "encryption-Dsa"),
    STANDARD_OID(encryption_algorithms::EcDsa, "encryption-EcDsa"),
    STANDARD_OID(encryption_algorithms::Gost2012_256, "encryption-Gost2012-256"),
    STANDARD_OID(encryption_algorithms::Gost2012_512, "encryption-Gost2012-512"),

    STANDARD_OID(signature_algorithms::Gost2012_256, "signature-Gost2012-256"),
    STANDARD_OID(signature_algorithms::Gost2012_512, "signature-Gost2012-512"),

    STANDARD_OID(key_parameters::Gost2001_256_CryptoPro_ParamSetA, "key-params-Gost2001-256-CryptoPro-ParamSetA"),
    STANDARD_OID(key_parameters::Gost2001_256_CryptoPro_ParamSetB, "key-params-Gost2001-256-CryptoPro-ParamSetB"),
    STANDARD_OID(key_parameters::Gost2001_256_CryptoPro_ParamSetC, "key-params-Gost2001-256-CryptoPro-ParamSetC"),
    STANDARD_OID(key_parameters::Gost2012_256_Tc26_ParamSetA, "key-params-Gost2012-256-Tc26-ParamSetA"),
    STANDARD_OID(key_parameters::Gost2012_512_Tc26_ParamSetA, "key-params-Gost2012-512-Tc26-ParamSetA"),
    STANDARD_OID(key_parameters::Gost2012_512_Tc26_ParamSetB, "key-params-Gost2012-512-Tc26-ParamSetB"),
    STANDARD_OID(key_parameters::Gost2012_512_Tc26_ParamSetC, "key-params-Gost2012-512-Tc26-ParamSetC"),

    STANDARD_OID(directory_names::CommonName, "CN"),
    STANDARD_OID(directory_names::LocalityName, "L"),
    STANDARD_OID(directory_names::StateOrProvinceName, "S"),
    STANDARD_OID(directory_names::OrganizationName, "O"),
    STANDARD_OID(directory_names::OrganizationalUnitName, "OU"),
    STANDARD_OID(directory_names::CountryName, "C"),
    STANDARD_OID(directory_names::StreetAddress, "STREET"),
    STANDARD_OID(directory_names::Title, "T"),
    STANDARD_OID(directory_names::GivenName, "G"),
    STANDARD_OID(directory_names::Initials, "I"),
    STANDARD_OID(directory_names::Surname, "SN"),
    STANDARD_OID(directory_names::SerialNumber, "SERIALNUMBER"),
    STANDARD_OID(directory_names::Pseudonym, "PSEUDONYM"),
    STANDARD_OID(directory_names::PostalAddress, "POSTALADDRESS"),
    STANDARD_OID(directory_names::PostalCode, "POSTALCODE"),
    STANDARD_OID(directory_names::Email, "E"),
    STANDARD_OID(directory_names::DomainComponent, "DC"),

    STANDARD_OID(certificate_extensions::AuthorityKeyIdentifier, "certificate-extensions-AuthorityKeyIdentifier"),
    STANDARD_OID(certificate_extensions::SubjectKeyIdentifier, "certificate-extensions-SubjectKeyIdentifier"),
    STANDARD_OID(certificate_extensions::KeyUsage, "certificate-extensions-KeyUsage"),
    STANDARD_OID(certificate_extensions::CertificatePolicies, "certificate-extensions-CertificatePolicies"),
    STANDARD_OID(certificate_extensions::PolicyMappings, "certificate-extensions-PolicyMappings"),
    STANDARD_OID(certificate_extensions::SubjectAlternativeName, "certificate-extensions-SubjectAlternativeName"),
    STANDARD_OID(certificate_extensions::IssuerAlternativeName, "certificate-extensions-IssuerAlternativeName"),
    STANDARD_OID(certificate_extensions::SubjectDirectoryAttributes,
                 "certificate-extensions-SubjectDirectoryAttributes"),
    STANDARD_OID(certificate_extensions::BasicConstraints, "certificate-extensions-BasicConstraints"),
    STANDARD_OID(certificate_extensions::NameConstraints, "certificate-extensions-NameConstraints"),
    STANDARD_OID(certificate_extensions::PolicyConstraints, "certificate-extensions-PolicyConstraints"),
    STANDARD_OID(certificate_extensions::ExtendedKeyUsage, "certificate-extensions-ExtendedKeyUsage"),
    STANDARD_OID(certificate_extensions::CrlDistributionPoints, "certificate-extensions-CrlDistributionPoints"),
    STANDARD_OID(certificate_extensions::InhibitAnyPolicy, "certificate-extensions-InhibitAnyPolicy"),
    STANDARD_OID(certificate_extensions::FreshestCrl, "certificate-extensions-FreshestCrl"),
    STANDARD_OID(certificate_extensions::AuthorityInformationAccess,
                 "certificate-extensions-AuthorityInformationAccess"),
    STANDARD_OID(certificate_extensions::SubjectInformationAccess, "certificate-extensions-SubjectInformationAccess"),

    STANDARD_OID(key_purposes::AnyExtendedKeyUsage, "AnyExtendedKeyUsage"),
    STANDARD_OID(key_purposes::ServerAuth, "ServerAuth"),
    STANDARD_OID(key_purposes::ClientAuth, "ClientAuth"),
    STANDARD_OID(key_purposes::CodeSigning, "CodeSigning"),
    STANDARD_OID(key_purposes::EmailProtection, "EmailProtection"),
    STANDARD_OID(key_purposes::TimeStamping, "TimeStamping"),
    STANDARD_OID(key_purposes::OcspSigning, "OcspSigning"),

    STANDARD_OID(content_types::Data, "content-type-Data"),
    STANDARD_OID(content_types::SignedData, "content-type-SignedData"),
    STANDARD_OID(content_types::EnvelopedData, "content-type-EnvelopedData"),
    STANDARD_OID(content_types::DigestedData, "content-type-DigestedData"),
    STANDARD_OID(content_types::EncryptedData, "content-type-EncryptedData"),
    STANDARD_OID(content_types::AuthenticatedData, "content-type-AuthenticatedData"),
    STANDARD_OID(content_types::TimestampTokenInfo, "content-type-TimestampTokenInfo"),
};

// Gives a pointer into the table, valid for the life of the program, or null for an OID without a
// row.
const OidName* FindQelOidName(vyr::ByteRange oid)
{
    for (const OidName& row : kQelOidNameTable)
    {
        // The whole OID must match: 1.3.6.1.4.1.41577.1800.1.1.1 finds
        // QelCertificatePurposeCodeSign, and not the earlier row of
        // QelCertificatePurposeFenwaPublic, whose 1.3.6.1.4.1.41577.1800.1.1 is only its
        // beginning.
        if (row.oid == oid)
            return &row;
    }
    return nullptr;
}

// Returns the stream so that the caller can go on writing after the number.
vyr::TextStream& WriteDotted(vyr::TextStream& stream, vyr::ByteRange oid)
{
    // An empty range writes nothing, not even the braces of the fallback.
    if (oid.empty())
        return stream;
    vyr::string_t dotted;
    // Octets that do not convert are shown raw, and the braces tell them from a dotted number.
    // `dotted` is used only on success, so whatever a failed conversion leaves in it is not shown.
    return TryOidToString(oid, dotted) ? stream << dotted : stream << "{" << vyr::text::hex_bytes(oid) << "}";
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, OidText text)
{
    const OidName* name = FindQelOidName(text.oid);
    // The requested form plays no part here, as there is no name to show in either length.
    if (!name)
        return WriteDotted(stream, text.oid);
    if (text.form == OidForm::Short)
        return stream << name->shortName;
    // The argument is evaluated before the call, so the name and the opening bracket come ahead of
    // the number, and the closing one goes to the returned stream. The code signing purpose gives
    // QelCertificatePurposeCodeSign[1.3.6.1.4.1.41577.1800.1.1.1], where the short form gives
    // PurposeCodeSign.
    return WriteDotted(stream << name->longName << "[", text.oid) << "]";
}

} // namespace crypto::qel
