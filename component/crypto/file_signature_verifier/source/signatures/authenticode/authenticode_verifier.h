// The pipeline that takes one file from its first byte to a verdict.
#pragma once

#include "format_processors/processor_base.h"
#include "signatures/authenticode/authenticode_verifier_base.h"

namespace filesystem_services::authenticode {

/// Keeps nothing from one call to the next. `file` is null when the stream has no name.
class AuthenticodeSignatureVerifierImpl : public AuthenticodeSignatureVerifierBase
{
public:
    using RawExternalVerifier = crypto::raw_external_signature::IRawExternalSignatureVerifier;
    using ElfCustomVerifier = crypto::elf_custom_signature::IElfCustomSignatureVerifier;

    /// The host's two verifiers may be null.
    AuthenticodeSignatureVerifierImpl(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                      RawExternalVerifier* rawExternalVerifier, ElfCustomVerifier* elfCustomVerifier);

    /// sOK for a trusted file, sFalse for any other. A failure leaves the verdict reached so far, less any trust that
    /// the unfinished step gave, and a trusted one only once the uncovered room was searched; an exception leaves no
    /// trust.
    vyr::result_t VerifySignatureByIo(IStreamReader* reader, SignatureVerificationData& data) const;

    /// Runs the processor of the file's format and stores its digests in the record; errNotSupported when there is
    /// none.
    vyr::result_t CalculateHashes(const VerifiedFile* file, IStreamReader* reader,
                                  SignatureVerificationData& data) const;
    /// Returns the processor's own code.
    vyr::result_t CalculateAndGetHashes(ProcessorBase& processor, IStreamReader* reader,
                                        SignatureVerificationData& data) const;

    /// Has the system check the file, or a temporary copy when the system could not reach the file itself.
    vyr::result_t VerifySignatureViaCopy(const VerifiedFile* file, IStreamReader* reader,
                                         SignatureVerificationData& data) const;
    /// sOK when the host's verifier was asked, whatever it found; sFalse when it was not.
    vyr::result_t VerifyRawExternalSignature(IStreamReader* reader, SignatureVerificationData& data) const;

private:
    vyr::result_t RunChecks(const VerifiedFile* file, IStreamReader* reader, SignatureVerificationData& data) const;
    std::optional<VerifiedFile> FindFile(IStreamReader* reader) const;
    void LoadRawExternalSignature(const VerifiedFile* file, SignatureVerificationData& data) const;
    bool CanSkipHashing(const SignatureVerificationData& data) const;
    vyr::result_t VerifyContent(const VerifiedFile* file, IStreamReader* reader, SignatureVerificationData& data,
                                bool& handledByProcessor) const;
    vyr::result_t VerifyStrongName(IStreamReader* reader, SignatureVerificationData& data) const;
    vyr::result_t GuardUncoveredRoom(IStreamReader& reader, SignatureVerificationData& data,
                                     bool& roomHoldsArchive) const;

    ProcessorContext MakeProcessorContext(FileFormat format) const noexcept;
    vyr::result_t RunFormatProcessor(IStreamReader* reader, SignatureVerificationData& data, bool& handled) const;

    vyr::result_t HashForSystemCheck(IStreamReader* reader, SignatureVerificationData& data,
                                     filesystem_services::detail::IDataHandler* handler) const;
    bool ShouldTryFileItself(const VerifiedFile* file, const SignatureVerificationData& data) const;
    vyr::result_t VerifyFileItself(const VerifiedFile& file, SignatureVerificationData& data) const;
    vyr::result_t VerifyCopy(const VerifiedFile* file, IStreamReader* reader, SignatureVerificationData& data) const;

    vyr::intrusive_ptr<RawExternalVerifier> rawExternalVerifier_;
    vyr::intrusive_ptr<ElfCustomVerifier> elfCustomVerifier_;
};

} // namespace filesystem_services::authenticode
