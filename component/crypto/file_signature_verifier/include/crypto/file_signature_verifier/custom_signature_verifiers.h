// Signature formats that only the host knows. The file verifier calls the host's verifiers for them, if it has any.
#pragma once

#include <crypto/file_signature_verifier/file_format.h>
#include <crypto/file_signature_verifier/stream_reader.h>
#include <crypto/file_signature_verifier/verification_records.h>

namespace filesystem_services {

/// The digests of one file. A slot is empty when its digest is; the id of a filled one is a HashClassId.
struct FileHashes
{
    // What an embedded signature covers.
    crypto::HashValue sha1;
    crypto::HashValue sha256;
    crypto::HashValue sha384;
    crypto::HashValue sha512;
    crypto::HashValue md5;
    /// The Formal slot.
    crypto::HashValue customHash;

    // What catalogues list.
    crypto::HashValue sha1ForCatalog;
    crypto::HashValue sha256ForCatalog;

    crypto::HashValue rawExternalSha256;
};

/// As much of a running check as a host's verifier sees. It writes its verdict to `result->flags`.
struct VerificationRequest : FileHashes
{
    vyr::datetime::TimeValue verificationTime{};
    const VerificationSettings* settings = nullptr;
    /// The same settings, or null for a caller of the first interface version.
    const VerificationSettings2* settings2 = nullptr;
    VerificationResult* result = nullptr;
    /// The same result, or null when it is of the first version.
    VerificationResult2* result2 = nullptr;
    /// The content of the ".sign" file beside the verified one; empty when there is none.
    vyr::Bytes rawExternalSignature;
    authenticode::FileFormat fileFormat = authenticode::FileFormat::Unknown;
};

} // namespace filesystem_services

namespace crypto::raw_external_signature {

struct IRawExternalSignatureVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xCA0404D4;

    /// A failure ends the check with its code.
    virtual vyr::result_t Verify(filesystem_services::IStreamReader* reader,
                                 filesystem_services::VerificationRequest* request) = 0;
};

} // namespace crypto::raw_external_signature

namespace crypto::elf_custom_signature {

struct IElfCustomSignatureVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC51E5530;

    /// Only a verdict that holds CustomSignature is kept. The verifier may also fill the hash slots.
    virtual vyr::result_t Verify(filesystem_services::IStreamReader* reader,
                                 filesystem_services::VerificationRequest* request) = 0;
};

} // namespace crypto::elf_custom_signature
