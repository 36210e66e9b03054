// Turns a signature into the verdict of a verification record.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

/// The verdict is always in the record's flags. A failure code means that none was reached: whatever the flags then
/// hold must not be believed. Exceptions pass through.
struct ISignatureProcessor
{
    /// Any index beyond the certificates does as well.
    static constexpr std::uint32_t kNoTimestampCertificate = 0xFFFFFFFF;

    virtual ~ISignatureProcessor() = default;

    /// Has the system verify the file's signature, then checks the system's chains like the module's own.
    /// sOK for a trusted verdict, else sFalse.
    virtual vyr::result_t VerifyEmbeddedSignature(const VerifiedFile& file, SignatureVerificationData& data) = 0;

    /// Verifies a PKCS #7 signature and those nested in it or following it; the record gets the result and the
    /// details of the best. sOK for a trusted verdict, else sFalse.
    ///
    /// The record's state says what is signed: a catalogue, `signatureDetails.content`, or else an Authenticode
    /// digest, which the caller has yet to compare with the file. In a catalogue and in a .p7x file only signatures
    /// over the same content as the first count.
    virtual vyr::result_t VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data) = 0;

    /// Verifies the signature that the caller described in `signatureDetails`; the indexes name certificates there.
    /// sOK means only that a verdict was written.
    virtual vyr::result_t VerifyParsedSignature(std::uint32_t certificateContentIndex,
                                                std::uint32_t certificateTimestampIndex,
                                                SignatureVerificationData& data) = 0;

    /// Adds the checker's opinion of a bare key to the flags. sOK means only that a verdict was written.
    virtual vyr::result_t VerifyPublicKey(PublicKeyType publicKeyType, vyr::ByteRange publicKey,
                                          SignatureVerificationData& data) = 0;

    /// Trusts the signature over a SHA-256 digest if the key of one of the certificates made it; the certificates
    /// themselves are not judged. sOK for a trusted verdict, else sFalse.
    virtual vyr::result_t VerifyRawSignature(const Certificates& certificates, vyr::ByteRange signature,
                                             vyr::ByteRange contentHash, SignatureVerificationData& data) = 0;
};

/// Keeps nothing between calls.
class SignatureProcessor final : public ISignatureProcessor
{
public:
    SignatureProcessor(vyr::IServiceLocator* locator, vyr::ITracer* tracer) : locator_(locator), tracer_(tracer) {}

    vyr::result_t VerifyEmbeddedSignature(const VerifiedFile& file, SignatureVerificationData& data) override;
    vyr::result_t VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data) override;
    vyr::result_t VerifyParsedSignature(std::uint32_t certificateContentIndex, std::uint32_t certificateTimestampIndex,
                                        SignatureVerificationData& data) override;
    vyr::result_t VerifyPublicKey(PublicKeyType publicKeyType, vyr::ByteRange publicKey,
                                  SignatureVerificationData& data) override;
    vyr::result_t VerifyRawSignature(const Certificates& certificates, vyr::ByteRange signature,
                                     vyr::ByteRange contentHash, SignatureVerificationData& data) override;

private:
    vyr::result_t VerifySignedDataInternal(vyr::result_t parseResult, SignatureVerificationData& data) const;
    vyr::result_t TrustedOrUntrusted(const SignatureVerificationData& data) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::authenticode
