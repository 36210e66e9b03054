// The signature verifier: a core verifier behind the framework's interfaces.
#pragma once

#include "common_objects/core_library_objects.h"

#include <crypto/qel/signature_verifier.h>
#include <vyr/implements.h>

namespace crypto::qel::service {

// One object answers all these interfaces over a single core verifier, so a catalogue or extra
// certificates set through one interface count for checks made through another. The TLS check
// relies on that when it queries a clone for the catalogue and then for the hash interface. The
// class takes no lock of its own.
class QelSignatureVerifierImpl
    : public vyr::Implements<IQelSignatureVerifier, IQelHashSignatureVerifier, IQelExternalSignaturesCatalog,
                             IQelExternalSignaturesCatalog2, IQelExtraCertificates, IQelTlsCertificatesVerifier,
                             IQelTlsCertificateVerifier>
{
public:
    QelSignatureVerifierImpl(vyr::ITracer* tracer, const CertificateSet& roots,
                             const QelRevocationCheckerPtr& revocationChecker);
    // Used by Clone, which passes its own core_ as `source`.
    QelSignatureVerifierImpl(vyr::ITracer* tracer, const common_objects::CoreLibraryVerifier& source);
    ~QelSignatureVerifierImpl();

    // A code of errObjectUntrusted is a verdict and comes with a result; other failures leave
    // `result` alone.
    vyr::result_t VerifyObject(vyr::IIO* io, vyr::ByteRange purpose, IQelVerificationResult** result) override;
    vyr::result_t VerifyObjectWithAdditionalContent(vyr::IIO* io, vyr::ByteRange additionalContent,
                                                    vyr::ByteRange purpose, IQelVerificationResult** result) override;
    // Replaces whatever `verifier` held, which may be this object itself.
    vyr::result_t Clone(vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) override;

    vyr::result_t VerifyHash(QelHashAlgorithm hashAlgorithm, vyr::ByteRange hash, vyr::ByteRange purpose,
                             IQelVerificationResult** result) override;
    vyr::result_t VerifyHashWithAdditionalContent(QelHashAlgorithm hashAlgorithm, vyr::ByteRange hash,
                                                  vyr::ByteRange additionalContent, vyr::ByteRange purpose,
                                                  IQelVerificationResult** result) override;

    vyr::result_t LoadExternalSignaturesCatalog(vyr::IIO* catalog) override;
    // Sets `result` for a catalogue that was refused as well.
    vyr::result_t LoadExternalSignaturesCatalog(vyr::IIO* catalog, IQelVerificationResult** result) override;
    vyr::result_t SetExtraCertificates(const CertificateSet& certificates) override;

    // Returns sOK if at least one certificate is trusted, so callers must read `results` to judge
    // a particular one.
    vyr::result_t VerifyTlsCertificates(const CertificateSet& certificates, vyr::ByteRange purpose,
                                        vyr::vector_t<VerificationResultPtr>& results) override;
    vyr::result_t VerifyTlsCertificate(vyr::ByteRange certificate, vyr::ByteRange purpose,
                                       IQelVerificationResult** result) override;

private:
    /// Runs `verify(handler)`, a call of the core's `function`, and turns its outcome into a code and a result.
    template <class Verify>
    vyr::result_t RunVerification(const char* function, IQelVerificationResult** result, Verify verify) const;

    void TraceStreamName(const char* label, vyr::IIO& io) const;
    void TraceAdditionalContent(vyr::ByteRange additionalContent) const;

    const vyr::TracerHolder tracer_;
    // The const fixes which core verifier is held, not its state: loading a catalogue or setting
    // extra certificates still changes it through Get().
    const common_objects::CoreLibraryVerifier core_;
};

} // namespace crypto::qel::service
