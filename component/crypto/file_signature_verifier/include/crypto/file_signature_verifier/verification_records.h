// The settings that a caller hands to a file check and the result that it gets. Both belong to the caller and to one
// call at a time. A time of zero means "not set".
#pragma once

#include <crypto/crypto_provider/certificate_status.h>
#include <crypto/file_signature_verifier/verification_flags.h>
#include <crypto/hash_value.h>
#include <crypto/signature_checking/file_hash_type.h>
#include <vyr/object.h>

namespace filesystem_services {

struct VerificationSettings
{
    VerificationFlags flags;
    /// The hint of an earlier result for the same content; its id is a FileHashType. It is believed: the digests in
    /// it are not taken from the file again.
    crypto::HashValue hashHint;
};

struct VerificationSettings2 : VerificationSettings
{
    /// May be null. Asked for ICertificateChecker2, ITrustedCertificateProvider and the checker's sinks.
    vyr::IObject* checker = nullptr;
};

struct BasicSignatureInfo
{
    vyr::datetime::TimeValue signingTime{};
    vyr::u16string_t serialNumber;
    vyr::u16string_t signerName;
    vyr::u16string_t commonName;
    /// The organisational unit when the subject names no organisation.
    vyr::u16string_t organization;
};

struct AdditionalSignatureInfo
{
    crypto::crypto_provider::HashType thumbprintKind = crypto::crypto_provider::HashType::None;
    vyr::Bytes thumbprint;
    crypto::crypto_provider::PublicKeyType publicKeyKind = crypto::crypto_provider::PublicKeyType::Unknown;
    vyr::Bytes publicKey;
    vyr::u16string_t issuerName;
    vyr::u16string_t subjectName;
};

/// A call resets only the flags, the times and the lifetime; the other members stay until it has something to put
/// there.
struct VerificationResult
{
    VerificationResultFlags flags;
    BasicSignatureInfo signatureInfo;
    /// The digests that were taken from the file; the id is a FileHashType.
    crypto::HashValue hashHint;
    /// The path of the catalogue that gave the verdict.
    vyr::u16string_t catalogueName;
};

struct VerificationResult2 : VerificationResult
{
    crypto::HashValue extraHash;
    /// Seconds for which the verdict may be reused; 0 sets no limit.
    std::uint32_t verdictLifetime = 0;
    AdditionalSignatureInfo signerKey;
    vyr::datetime::TimeValue validFrom{};
    vyr::datetime::TimeValue validTo{};
};

struct CertificateHint
{
    crypto::crypto_provider::CertificateType certificateType = crypto::crypto_provider::CertificateType::End;
    vyr::u16string_t serialNumber;
    AdditionalSignatureInfo key;
    vyr::datetime::TimeValue notBefore{};
    vyr::datetime::TimeValue notAfter{};
};

struct ChainHint
{
    crypto::crypto_provider::ChainType chainType = crypto::crypto_provider::ChainType::Content;
    vyr::vector_t<CertificateHint> certificates;
    vyr::result_t result = vyr::errNotInitialized;
};

enum class SignatureSource : std::uint32_t
{
    Direct = 0,
    Catalogue = 1,
};

/// The certificates that were examined for one signature.
struct SignatureHints
{
    SignatureSource source = SignatureSource::Direct;
    bool primary = false;
    vyr::datetime::TimeValue signingTime{};
    vyr::vector_t<ChainHint> chains;
};

struct VerificationResult3 : VerificationResult2
{
    /// Left as the caller passed it.
    vyr::vector_t<SignatureHints> signatures;
};

} // namespace filesystem_services
