// A file that the system is asked to verify, and what the system found in its signature.
#pragma once

#include <internal/crypto_provider/certificate_chain.h>
#include <os/file.h>

namespace crypto::crypto_provider {

struct VerifiedFile
{
    vyr::u16string_t path;
    /// When it is open the file is read through it, which moves its position; otherwise the path is opened.
    mutable os::File handle = {};
};

struct IFileVerificationResult : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x70222C99;

    virtual vyr::result_t GetCertificateChain(ICertificateChain** chain) = 0;
    /// errNotFound when there is no counter-signer.
    virtual vyr::result_t GetCounterSignatureChain(ICertificateChain** chain) = 0;
    virtual vyr::result_t GetSigningTime(vyr::datetime::TimeValue* time) = 0;
};

} // namespace crypto::crypto_provider
