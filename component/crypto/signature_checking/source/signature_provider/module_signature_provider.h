// Answers one request about one module: verifies the file, or finds that the previous answer still holds.
#pragma once

#include "certificate_checker_impl.h"
#include "recheck_conditions.h"

#include <crypto/file_signature_verifier/file_signature_verifier.h>

namespace crypto::signature_checking::internal {

/// Exceptions pass through, and after a failure the record is not to be used.
class ModuleSignatureProvider
{
public:
    ModuleSignatureProvider(CheckServices services, SignatureCheckFlags flags,
                            vyr::intrusive_ptr<filesystem_services::IFileSignatureVerifier2> verifier);

    /// Checks the file afresh.
    vyr::result_t GetSignature(ExtendedSignatureInfo& info) const;
    /// `info` holds the previous state, and on return the one that holds now.
    vyr::result_t UpdateSignature(ExtendedSignatureInfo& info) const;

private:
    StatusCaches CreateCaches() const;
    Circumstances GetCircumstances() const;
    vyr::result_t PrepareWexStatuses(const ExtendedSignatureInfo& previous, ICertificateStatusCache& list) const;
    vyr::result_t TestForChanges(const StatusCaches& caches, bool cloudFlagsChanged, const Circumstances& current,
                                 const ExtendedSignatureInfo& previous, bool& everythingUnchanged) const;

    /// The verification. Of the state in `info` it uses the file's hash and format and the cloud's answers.
    vyr::result_t GetSignature(const StatusCaches& caches, VerificationFlags flags, ExtendedSignatureInfo& info) const;
    vyr::result_t RunVerifier(const StatusCaches& caches, VerificationFlags flags,
                              const ExtendedSignatureInfo& previous, filesystem_services::VerificationResult2& result,
                              ExtendedSignatureInfo& info) const;
    void RecordVerdict(filesystem_services::VerificationResult2 result, ExtendedSignatureInfo& info) const;
    vyr::result_t RecordHints(const StatusCaches& caches, const ExtendedSignatureInfo& previous,
                              ExtendedSignatureInfo& info) const;

    const CheckServices services_;
    vyr::ITracer* const tracer_;
    const SignatureCheckFlags signatureCheckFlags_;
    const VerificationFlags verificationFlags_;
    const vyr::intrusive_ptr<filesystem_services::IFileSignatureVerifier2> fileSignatureVerifier_;
};

} // namespace crypto::signature_checking::internal
