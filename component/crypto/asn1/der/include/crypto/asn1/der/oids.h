// The object identifiers of standard algorithms, extensions, purposes, content types and attributes.
//
// Each name is a function that gives the contents octets, as in `oid == digest_algorithms::Sha256()`.
#pragma once

#include <crypto/asn1/der/oid_literal.h>

namespace crypto::asn1::der {

namespace digest_algorithms {
// Binds names to specialisations of the Oid function template, grouped in namespaces by where the
// identifier is used. The compiler encodes each dotted text, and a call returns a view of the
// constant bytes, without tag or length, so it compares with the contents of an OBJECT IDENTIFIER
// element. Equal names in different namespaces, such as Gost2012_256, stand for different
// identifiers, so the namespace is part of the choice. A text may hold only decimal arcs and dots,
// because the parser takes every other character before the terminator for a digit.
inline constexpr auto& Sha1 = Oid<"1.3.14.3.2.26">;
// The last arc does not follow the digest size: 256, 384 and 512 bits have 1, 2 and 3, and this
// one has 4. The text becomes 60 86 48 01 65 03 04 02 04: 2 * 40 + 16 is 0x60, and 840 is 6 * 128
// + 72, which gives 86 48.
inline constexpr auto& Sha224 = Oid<"2.16.840.1.101.3.4.2.4">;
inline constexpr auto& Sha256 = Oid<"2.16.840.1.101.3.4.2.1">;
inline constexpr auto& Sha384 = Oid<"2.16.840.1.101.3.4.2.2">;
inline constexpr auto& Sha512 = Oid<"2.16.840.1.101.3.4.2.3">;
inline constexpr auto& Sha3_224 = Oid<"2.16.840.1.101.3.4.2.7">;
inline constexpr auto& Sha3_256 = Oid<"2.16.840.1.101.3.4.2.8">;
inline constexpr auto& Sha3_384 = Oid<"2.16.840.1.101.3.4.2.9">;
inline constexpr auto& Sha3_512 = Oid<"2.16.840.1.101.3.4.2.10">;
inline constexpr auto& Md2 = Oid<"1.2.840.113549.2.2">;
inline constexpr auto& Md5 = Oid<"1.2.840.113549.2.5">;
inline constexpr auto& Gost2012_256 = Oid<"1.2.643.7.1.1.2.2">;
inline constexpr auto& Gost2012_512 = Oid<"1.2.643.7.1.1.2.3">;
} // namespace digest_algorithms

namespace encryption_algorithms {
inline constexpr auto& Rsa = Oid<"1.2.840.113549.1.1.1">;
inline constexpr auto& Dsa = Oid<"1.2.840.10040.4.1">;
inline constexpr auto& Dh = Oid<"1.2.840.113549.1.3.1">;
// Identifies an elliptic curve public key in general, not a signature. The curve is named in the
// algorithm parameters, by one of the identifiers in elliptic_curves.
inline constexpr auto& EcDsa = Oid<"1.2.840.10045.2.1">;
inline constexpr auto& Gost2012_256 = Oid<"1.2.643.7.1.1.1.1">;
inline constexpr auto& Gost2012_512 = Oid<"1.2.643.7.1.1.1.2">;
inline constexpr auto& RsaesOaep = Oid<"1.2.840.113549.1.1.7">;
} // namespace encryption_algorithms

namespace signature_algorithms {
inline constexpr auto& Md2WithRsa = Oid<"1.2.840.113549.1.1.2">;
inline constexpr auto& Md4WithRsa = Oid<"1.2.840.113549.1.1.3">;
inline constexpr auto& Md5WithRsa = Oid<"1.2.840.113549.1.1.4">;
// A second identifier for MD5 with RSA, from another arc. Code that looks up the algorithm has to
// compare with both, as with the two for SHA-1 below.
inline constexpr auto& Md5WithRsaOiw = Oid<"1.3.14.3.2.3">;
inline constexpr auto& Sha1WithRsa = Oid<"1.2.840.113549.1.1.5">;
inline constexpr auto& Sha1WithRsaOiw = Oid<"1.3.14.3.2.29">;
inline constexpr auto& Sha224WithRsa = Oid<"1.2.840.113549.1.1.14">;
inline constexpr auto& Sha256WithRsa = Oid<"1.2.840.113549.1.1.11">;
inline constexpr auto& Sha384WithRsa = Oid<"1.2.840.113549.1.1.12">;
inline constexpr auto& Sha512WithRsa = Oid<"1.2.840.113549.1.1.13">;
// Unlike its neighbours, this identifier does not tell the digest. The digest, the mask generation
// function and the salt length are in the algorithm parameters.
inline constexpr auto& RsassaPss = Oid<"1.2.840.113549.1.1.10">;
inline constexpr auto& DsaWithSha1 = Oid<"1.2.840.10040.4.3">;
inline constexpr auto& DsaWithSha224 = Oid<"2.16.840.1.101.3.4.3.1">;
inline constexpr auto& DsaWithSha256 = Oid<"2.16.840.1.101.3.4.3.2">;
inline constexpr auto& DsaWithSha384 = Oid<"2.16.840.1.101.3.4.3.3">;
inline constexpr auto& DsaWithSha512 = Oid<"2.16.840.1.101.3.4.3.4">;
// Sits directly under arc 4, whereas the SHA-2 variants below have one more arc, 4.3, before their
// own number.
inline constexpr auto& EcdsaWithSha1 = Oid<"1.2.840.10045.4.1">;
inline constexpr auto& EcdsaWithSha224 = Oid<"1.2.840.10045.4.3.1">;
inline constexpr auto& EcdsaWithSha256 = Oid<"1.2.840.10045.4.3.2">;
inline constexpr auto& EcdsaWithSha384 = Oid<"1.2.840.10045.4.3.3">;
inline constexpr auto& EcdsaWithSha512 = Oid<"1.2.840.10045.4.3.4">;
inline constexpr auto& DsaWithSha3_224 = Oid<"2.16.840.1.101.3.4.3.5">;
inline constexpr auto& DsaWithSha3_256 = Oid<"2.16.840.1.101.3.4.3.6">;
inline constexpr auto& DsaWithSha3_384 = Oid<"2.16.840.1.101.3.4.3.7">;
inline constexpr auto& DsaWithSha3_512 = Oid<"2.16.840.1.101.3.4.3.8">;
inline constexpr auto& EcdsaWithSha3_224 = Oid<"2.16.840.1.101.3.4.3.9">;
inline constexpr auto& EcdsaWithSha3_256 = Oid<"2.16.840.1.101.3.4.3.10">;
inline constexpr auto& EcdsaWithSha3_384 = Oid<"2.16.840.1.101.3.4.3.11">;
inline constexpr auto& EcdsaWithSha3_512 = Oid<"2.16.840.1.101.3.4.3.12">;
inline constexpr auto& Sha3_224WithRsa = Oid<"2.16.840.1.101.3.4.3.13">;
inline constexpr auto& Sha3_256WithRsa = Oid<"2.16.840.1.101.3.4.3.14">;
inline constexpr auto& Sha3_384WithRsa = Oid<"2.16.840.1.101.3.4.3.15">;
inline constexpr auto& Sha3_512WithRsa = Oid<"2.16.840.1.101.3.4.3.16">;
inline constexpr auto& Gost2012_256 = Oid<"1.2.643.7.1.1.3.2">;
inline constexpr auto& Gost2012_512 = Oid<"1.2.643.7.1.1.3.3">;
} // namespace signature_algorithms

namespace mask_generation_functions {
inline constexpr auto& Mgf1 = Oid<"1.2.840.113549.1.1.8">;
} // namespace mask_generation_functions

namespace key_parameters {
inline constexpr auto& Gost2001_256_CryptoPro_ParamSetA = Oid<"1.2.643.2.2.35.1">;
inline constexpr auto& Gost2001_256_CryptoPro_ParamSetB = Oid<"1.2.643.2.2.35.2">;
inline constexpr auto& Gost2001_256_CryptoPro_ParamSetC = Oid<"1.2.643.2.2.35.3">;
// In the three Tc26 groups here, the last arc but one tells the key size, 1 for 256 bits and 2 for
// 512, and the last arc tells the set.
inline constexpr auto& Gost2012_256_Tc26_ParamSetA = Oid<"1.2.643.7.1.2.1.1.1">;
inline constexpr auto& Gost2012_512_Tc26_ParamSetA = Oid<"1.2.643.7.1.2.1.2.1">;
inline constexpr auto& Gost2012_512_Tc26_ParamSetB = Oid<"1.2.643.7.1.2.1.2.2">;
inline constexpr auto& Gost2012_512_Tc26_ParamSetC = Oid<"1.2.643.7.1.2.1.2.3">;
} // namespace key_parameters

namespace elliptic_curves {
// Becomes 2B 81 04 00 21: 132 needs two bytes, and the zero arc still takes one, because Base128
// writes the lowest group before it tests for more.
inline constexpr auto& Secp224r1 = Oid<"1.3.132.0.33">;
inline constexpr auto& Prime256v1 = Oid<"1.2.840.10045.3.1.7">;
inline constexpr auto& Secp384r1 = Oid<"1.3.132.0.34">;
inline constexpr auto& Secp521r1 = Oid<"1.3.132.0.35">;
} // namespace elliptic_curves

namespace certificate_extensions {
inline constexpr auto& AuthorityKeyIdentifier = Oid<"2.5.29.35">;
inline constexpr auto& SubjectKeyIdentifier = Oid<"2.5.29.14">;
inline constexpr auto& KeyUsage = Oid<"2.5.29.15">;
inline constexpr auto& CertificatePolicies = Oid<"2.5.29.32">;
inline constexpr auto& PolicyMappings = Oid<"2.5.29.33">;
inline constexpr auto& SubjectAlternativeName = Oid<"2.5.29.17">;
inline constexpr auto& IssuerAlternativeName = Oid<"2.5.29.18">;
inline constexpr auto& SubjectDirectoryAttributes = Oid<"2.5.29.9">;
inline constexpr auto& BasicConstraints = Oid<"2.5.29.19">;
inline constexpr auto& NameConstraints = Oid<"2.5.29.30">;
inline constexpr auto& PolicyConstraints = Oid<"2.5.29.36">;
inline constexpr auto& ExtendedKeyUsage = Oid<"2.5.29.37">;
inline constexpr auto& CrlDistributionPoints = Oid<"2.5.29.31">;
inline constexpr auto& InhibitAnyPolicy = Oid<"2.5.29.54">;
inline constexpr auto& FreshestCrl = Oid<"2.5.29.46">;
inline constexpr auto& AuthorityInformationAccess = Oid<"1.3.6.1.5.5.7.1.1">;
inline constexpr auto& SubjectInformationAccess = Oid<"1.3.6.1.5.5.7.1.11">;
// Has the syntax of CertificatePolicies, but the policy identifiers in it are key purposes, so the
// two extensions must not be mixed up.
inline constexpr auto& MicrosoftApplicationCertificatePolicy = Oid<"1.3.6.1.4.1.311.21.10">;
} // namespace certificate_extensions

namespace key_purposes {
// The extension's own identifier with a zero arc added: 55 1D 25 00 against 55 1D 25. Only a
// comparison that includes the length tells them apart.
inline constexpr auto& AnyExtendedKeyUsage = Oid<"2.5.29.37.0">;
inline constexpr auto& ServerAuth = Oid<"1.3.6.1.5.5.7.3.1">;
inline constexpr auto& ClientAuth = Oid<"1.3.6.1.5.5.7.3.2">;
inline constexpr auto& CodeSigning = Oid<"1.3.6.1.5.5.7.3.3">;
inline constexpr auto& EmailProtection = Oid<"1.3.6.1.5.5.7.3.4">;
inline constexpr auto& TimeStamping = Oid<"1.3.6.1.5.5.7.3.8">;
inline constexpr auto& OcspSigning = Oid<"1.3.6.1.5.5.7.3.9">;
} // namespace key_purposes

namespace certificate_policies {
// Stands for every policy when it occurs in CertificatePolicies; InhibitAnyPolicy limits how far
// down a chain it still counts.
inline constexpr auto& AnyPolicy = Oid<"2.5.29.32.0">;
} // namespace certificate_policies

namespace policy_qualifiers {
inline constexpr auto& Cps = Oid<"1.3.6.1.5.5.7.2.1">;
inline constexpr auto& UserNotice = Oid<"1.3.6.1.5.5.7.2.2">;
} // namespace policy_qualifiers

namespace access_methods {
// Marks the location in an access description as an OCSP responder. The right to sign its
// responses is another identifier, key_purposes::OcspSigning.
inline constexpr auto& Ocsp = Oid<"1.3.6.1.5.5.7.48.1">;
inline constexpr auto& CaIssuers = Oid<"1.3.6.1.5.5.7.48.2">;
} // namespace access_methods

namespace content_types {
inline constexpr auto& Data = Oid<"1.2.840.113549.1.7.1">;
inline constexpr auto& SignedData = Oid<"1.2.840.113549.1.7.2">;
inline constexpr auto& EnvelopedData = Oid<"1.2.840.113549.1.7.3">;
inline constexpr auto& DigestedData = Oid<"1.2.840.113549.1.7.5">;
inline constexpr auto& EncryptedData = Oid<"1.2.840.113549.1.7.6">;
inline constexpr auto& AuthenticatedData = Oid<"1.2.840.113549.1.9.16.1.2">;
// The type of the content inside a timestamp token. The token itself is a ContentInfo of type
// SignedData, so this one appears a level further in.
inline constexpr auto& TimestampTokenInfo = Oid<"1.2.840.113549.1.9.16.1.4">;
} // namespace content_types

namespace directory_names {
inline constexpr auto& CommonName = Oid<"2.5.4.3">;
inline constexpr auto& LocalityName = Oid<"2.5.4.7">;
inline constexpr auto& StateOrProvinceName = Oid<"2.5.4.8">;
inline constexpr auto& OrganizationName = Oid<"2.5.4.10">;
inline constexpr auto& OrganizationalUnitName = Oid<"2.5.4.11">;
inline constexpr auto& CountryName = Oid<"2.5.4.6">;
inline constexpr auto& StreetAddress = Oid<"2.5.4.9">;
inline constexpr auto& Title = Oid<"2.5.4.12">;
inline constexpr auto& GivenName = Oid<"2.5.4.42">;
inline constexpr auto& Initials = Oid<"2.5.4.43">;
inline constexpr auto& Surname = Oid<"2.5.4.4">;
// An attribute of a distinguished name, unrelated to the serial number that an issuer gives a
// certificate.
inline constexpr auto& SerialNumber = Oid<"2.5.4.5">;
inline constexpr auto& Pseudonym = Oid<"2.5.4.65">;
inline constexpr auto& PostalAddress = Oid<"2.5.4.16">;
inline constexpr auto& PostalCode = Oid<"2.5.4.17">;
// Comes from the PKCS #9 arc, not from 2.5.4 like most of this group, so a test on the prefix 55
// 04 would miss it.
inline constexpr auto& Email = Oid<"1.2.840.113549.1.9.1">;
// The one text here with first arc 0, so the first byte is 0 * 40 + 9 = 9. The arc 19200300 takes
// four bytes, 89 93 F2 2C.
inline constexpr auto& DomainComponent = Oid<"0.9.2342.19200300.100.1.25">;
} // namespace directory_names

namespace pkcs9_attributes {
inline constexpr auto& ContentType = Oid<"1.2.840.113549.1.9.3">;
inline constexpr auto& MessageDigest = Oid<"1.2.840.113549.1.9.4">;
inline constexpr auto& SigningTime = Oid<"1.2.840.113549.1.9.5">;
inline constexpr auto& CounterSignature = Oid<"1.2.840.113549.1.9.6">;
inline constexpr auto& SigningCertificate = Oid<"1.2.840.113549.1.9.16.2.12">;
// The first version fixes SHA-1 as the certificate hash. This one can name the digest and means
// SHA-256 when it names none.
inline constexpr auto& SigningCertificateV2 = Oid<"1.2.840.113549.1.9.16.2.47">;
// Holds a whole RFC 3161 token, a ContentInfo with its own signed data, whereas the value of
// CounterSignature is a bare SignerInfo.
inline constexpr auto& MicrosoftRfc3161CounterSignature = Oid<"1.3.6.1.4.1.311.3.3.1">;
inline constexpr auto& ExtensionRequest = Oid<"1.2.840.113549.1.9.14">;
} // namespace pkcs9_attributes

} // namespace crypto::asn1::der
