// What the system's check of a whole file found in its signature.
#pragma once

#include "winapi/crypto_functions.h"
#include <internal/crypto_provider/file_verification.h>
#include <vyr/implements.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

class FileVerificationResultImpl : public vyr::Implements<IFileVerificationResult>
{
public:
    /// The state is closed with the last of the result, its chains and their elements. Throws when it holds no signer,
    /// or a signer or counter-signer without certificates.
    FileVerificationResultImpl(vyr::ITracer* tracer, TrustStateHolder state);

    vyr::result_t GetCertificateChain(ICertificateChain** chain) override;
    vyr::result_t GetCounterSignatureChain(ICertificateChain** chain) override;
    /// Leaves `time` alone when the counter-signature names none.
    vyr::result_t GetSigningTime(vyr::datetime::TimeValue* time) override;

private:
    vyr::result_t ReadCounterSignatureTime(const sys::Attribute& counterSignature,
                                           vyr::datetime::TimeValue& time) const;

    vyr::TracerHolder tracer_;
    std::shared_ptr<const sys::ProviderSigner> signer_;
    vyr::intrusive_ptr<ICertificateChain> signerChain_;
    vyr::intrusive_ptr<ICertificateChain> counterSignerChain_;
};

/// The system's answer about a file, and the state that it left.
struct TrustVerdict
{
    uint32_t code;
    TrustStateHolder state;
};

/// Fills in what all of the module's requests have in common: no user interface, no revocation check, a kept state.
TrustVerdict AskSystemTrust(sys::TrustRequest request);

/// The verdict's result code, and its result object when the state holds a signer. Without one it is never a success.
vyr::result_t MakeVerificationResult(vyr::ITracer* tracer, TrustVerdict verdict, IFileVerificationResult** result);

inline sys::FileHandle HandleOf(const VerifiedFile& file) noexcept
{
    return file.handle.IsOpen() ? &file.handle : nullptr;
}

} // namespace crypto::crypto_provider::winapi
