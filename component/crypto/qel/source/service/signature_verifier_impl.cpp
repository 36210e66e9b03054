/*
 * Passes each request to a core verifier and turns the core's numeric answer into a framework code
 * plus a result object. Streams reach the core through a callback whose context is a reader on the
 * caller's stack, and verdict details come back through a result handler. Object and hash checks
 * share RunVerification, which separates verdicts from errors; loading a catalogue has its own
 * path because its result is handed over on failure too. TLS certificates are judged by a helper
 * that works on a clone of this verifier. Catalogues and extra certificates change the core
 * verifier, so they must be loaded before the checks that should take them into account.
 */
#include "signature_verifier_impl.h"

#include "common_objects/oid_names.h"
#include "common_objects/result_codes.h"
#include "common_objects/result_handler_impl.h"
#include "common_objects/texts.h"
#include "common_objects/tracing.h"
#include "tls_certificate_verification.h"
#include "verification_result_impl.h"

#include <crypto/qel/core/verification.h>
#include <vyr/framework.h>

#include <algorithm>

/// VYR_CATCH_ALL with the verifier's address in its line.
#define VERIFIER_CATCH_ALL                                                                                             \
    catch (...)                                                                                                        \
    {                                                                                                                  \
        VYR_RETURN(tracer_, vyr::ManageException(tracer_, VYR_TRACE_LABEL),                                            \
                   "Exception managed! verifier=" << core_.Get());                                                     \
    }

namespace crypto::qel::service {
namespace {

using namespace common_objects;

/// The context of the callback through which the core reads a stream.
class QelCoreIoReader
{
public:
    // The reader is passed to the core by address, so it must outlive the core call that uses it.
    // The methods below keep it in a local variable for that reason.
    QelCoreIoReader(vyr::ITracer* tracer, vyr::IIO* io) noexcept : tracer_(tracer), io_(io) {}

    // Has the signature that the core expects of a callback, hence static, with the object coming
    // in through `context`. It is noexcept, and DoRead turns exceptions into codes, so none can
    // unwind through the core.
    static QelResult Read(void* context, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                          std::uint32_t* bytesRead) noexcept
    {
        const auto& reader = *static_cast<const QelCoreIoReader*>(context);
        const vyr::result_t code = reader.DoRead(offset, buffer, size, bytesRead);
        // Any success code becomes qelOk. The core learns from `bytesRead`, not from the code, how
        // much was read.
        if (vyr::SUCCEEDED(code))
            return qelOk;
        const QelResult failure = ResultCodeToQelResult(code);
        VYR_TRACE_RETURN(reader.tracer_, failure);
        return failure;
    }

private:
    vyr::result_t DoRead(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t* bytesRead) const noexcept
    try
    {
        // The core names an absolute offset for each read, while the stream has a single current
        // position, so every read seeks first. The position that the caller had set is not
        // restored afterwards.
        VYR_RETURN_IF_FAILED(tracer_, io_->Seek(vyr::SeekOrigin::Begin, static_cast<std::int64_t>(offset), nullptr));
        VYR_RETURN_IF_FAILED(tracer_, io_->Read(buffer, size, bytesRead));
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<vyr::IIO> io_;
};

// Gives an empty string when the name cannot be had, so a trace line then shows just its label. A
// missing name never fails a verification.
vyr::string_t QuotedFileName(vyr::IFileDescriptor& descriptor)
{
    vyr::u16string_t name;
    return vyr::SUCCEEDED(descriptor.GetFileName(name)) ? vyr::Format("'", name, "'") : vyr::string_t();
}

} // namespace

// Trace lines identify a verifier by the address of its core object, which is what ties later
// lines to this one.
QelSignatureVerifierImpl::QelSignatureVerifierImpl(vyr::ITracer* tracer, const CertificateSet& roots,
                                                   const QelRevocationCheckerPtr& revocationChecker)
    : tracer_(tracer), core_(tracer, roots, revocationChecker)
{
    VYR_TRACE_INFO(tracer_, "Created verifier=" << core_.Get());
}

// Serves Clone: the core verifier is made from `source` instead of from roots and a checker, and
// gets an address of its own in the trace.
QelSignatureVerifierImpl::QelSignatureVerifierImpl(vyr::ITracer* tracer, const CoreLibraryVerifier& source)
    : tracer_(tracer), core_(tracer, source)
{
    VYR_TRACE_INFO(tracer_, "Created verifier=" << core_.Get());
}

QelSignatureVerifierImpl::~QelSignatureVerifierImpl()
{
    VYR_TRACE_INFO(tracer_, "Destroyed verifier=" << core_.Get());
}

// `function` is just the name for the trace; the call itself is in `verify`. Each caller passes a
// lambda that captures its arguments by reference, which is sound because it runs before this
// method returns.
template <class Verify>
vyr::result_t QelSignatureVerifierImpl::RunVerification(const char* function, IQelVerificationResult** result,
                                                        Verify verify) const
{
    VerificationResultHandlerImpl handler(tracer_);
    const QelResult answer = verify(handler);
    // An answer of zero or more becomes sOK, while a negative one is mapped to a code that may be
    // either a verdict, such as untrusted, or a real error.
    const vyr::result_t code = answer < 0 ? QelErrorToResultCode(answer) : vyr::sOK;
    // On a real error the call ends before any result is made, so the caller's `result` is left as
    // it was.
    if (!IsAnswer(code))
        VYR_RETURN(tracer_, code, function << " failed. QelResult=" << answer);

    // Untrusted is a verdict and no error, so its line keeps the level of a success.
    const VerificationResultPtr outcome = MakeVerificationResult(handler.GetVerificationOutcome());
    VYR_TRACE_INFO(tracer_, "END: " << vyr::FormatResult(code) << ". verificationResult=" << *outcome);
    HandOver(outcome, result);
    return code;
}

vyr::result_t QelSignatureVerifierImpl::VerifyObject(vyr::IIO* io, vyr::ByteRange purpose,
                                                     IQelVerificationResult** result)
try
{
    // Checked ahead of the trace line below, which already reads `purpose` to print it. The other
    // methods that take byte ranges keep the same order.
    if (!AreUsable(purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get() << ", purpose='" << OidText{purpose} << "'.");
    if (!io)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    // Needs the stream itself, so it must follow the null check.
    TraceStreamName("File to be checked: ", *io);

    QelCoreIoReader reader(tracer_, io);
    return RunVerification("QelVerifyObjectByCallback_Ex", result, [&](QelResultHandler& handler) {
        return QelVerifyObjectByCallback_Ex(core_.Get(), &QelCoreIoReader::Read, &reader, purpose, handler);
    });
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::VerifyObjectWithAdditionalContent(vyr::IIO* io,
                                                                          vyr::ByteRange additionalContent,
                                                                          vyr::ByteRange purpose,
                                                                          IQelVerificationResult** result)
try
{
    // Both ranges are checked in one go, as both are read for the trace before the core sees them.
    if (!AreUsable(additionalContent, purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get() << ", purpose='" << OidText{purpose} << "'.");
    TraceAdditionalContent(additionalContent);
    if (!io)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    TraceStreamName("File to be checked: ", *io);

    // The additional content goes to the core as a separate argument. The reader delivers the
    // stream's bytes alone.
    QelCoreIoReader reader(tracer_, io);
    return RunVerification("QelVerifyObjectByCallbackWithAdditionalContent_Ex", result, [&](QelResultHandler& handler) {
        return QelVerifyObjectByCallbackWithAdditionalContent_Ex(core_.Get(), &QelCoreIoReader::Read, &reader,
                                                                 additionalContent, purpose, handler);
    });
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::Clone(vyr::intrusive_ptr<IQelSignatureVerifier>& verifier)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get());
    // The slot may hold the last reference to this very object, which must live until the call ends.
    const vyr::intrusive_ptr<IQelSignatureVerifier> replaced =
        std::exchange(verifier, vyr::MakeObject<QelSignatureVerifierImpl>(tracer_, core_));
    // The clone was complete before std::exchange touched the slot, so an exception while making
    // it leaves `verifier` unchanged and becomes a code in the handler below.
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::VerifyHash(QelHashAlgorithm hashAlgorithm, vyr::ByteRange hash,
                                                   vyr::ByteRange purpose, IQelVerificationResult** result)
try
{
    if (!AreUsable(hash, purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info,
                    "verifier=" << core_.Get() << ", hashAlgorithm=" << hashAlgorithm
                                << ", hash=" << vyr::text::blob(hash) << ", purpose='" << OidText{purpose} << "'.");
    // The hash is taken as given: no stream is read, and the algorithm is passed along so that the
    // core knows what the bytes are.
    return RunVerification("QelVerifyHash_Ex", result, [&](QelResultHandler& handler) {
        return QelVerifyHash_Ex(core_.Get(), hashAlgorithm, hash, purpose, handler);
    });
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::VerifyHashWithAdditionalContent(QelHashAlgorithm hashAlgorithm,
                                                                        vyr::ByteRange hash,
                                                                        vyr::ByteRange additionalContent,
                                                                        vyr::ByteRange purpose,
                                                                        IQelVerificationResult** result)
try
{
    if (!AreUsable(hash, additionalContent, purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info,
                    "verifier=" << core_.Get() << ", hashAlgorithm=" << hashAlgorithm
                                << ", hash=" << vyr::text::blob(hash) << ", purpose='" << OidText{purpose} << "'.");
    // Traced apart from the line above, since it may be empty and then gets no line.
    TraceAdditionalContent(additionalContent);
    return RunVerification("QelVerifyHashWithAdditionalContent_Ex", result, [&](QelResultHandler& handler) {
        return QelVerifyHashWithAdditionalContent_Ex(core_.Get(), hashAlgorithm, hash, additionalContent, purpose,
                                                     handler);
    });
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::LoadExternalSignaturesCatalog(vyr::IIO* catalog)
{
    // For callers who want the code alone: the null goes on to HandOver as the place for the
    // result.
    return LoadExternalSignaturesCatalog(catalog, nullptr);
}

// Adds to the state of this verifier, so later checks on the same object work with the catalogue.
// A caller who wants to keep it apart must load it into a clone, as the TLS check does.
vyr::result_t QelSignatureVerifierImpl::LoadExternalSignaturesCatalog(vyr::IIO* catalog,
                                                                      IQelVerificationResult** result)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get());
    if (!catalog)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    TraceStreamName("Catalog to be loaded: ", *catalog);

    QelCoreIoReader reader(tracer_, catalog);
    VerificationResultHandlerImpl handler(tracer_);
    const QelResult answer = QelLoadSignaturesCatalogByCallback(core_.Get(), &QelCoreIoReader::Read, &reader, handler);
    // Made and handed over before the answer is examined, unlike in RunVerification. The TLS check
    // depends on it: after errObjectUntrusted it reads the flags of this result.
    const VerificationResultPtr outcome = MakeVerificationResult(handler.GetVerificationOutcome());
    HandOver(outcome, result);
    if (answer >= 0)
        VYR_RETURN_END(tracer_, Info, vyr::sOK);

    // Every negative answer is traced as an error here, an untrusted catalogue included, because
    // the catalogue was not loaded as asked.
    const vyr::result_t code = QelErrorToResultCode(answer);
    VYR_TRACE_ERROR(tracer_, FailureText{code} << "verifier=" << core_.Get()
                                               << ", QelLoadSignaturesCatalogByCallback failed, QelResult=" << answer
                                               << ", verificationResult=" << *outcome);
    return code;
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::SetExtraCertificates(const CertificateSet& certificates)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get());
    // One unusable certificate refuses the whole set before the core is touched. An empty set
    // passes this test and goes on to the core.
    if (!std::all_of(certificates.begin(), certificates.end(), &AreUsable<vyr::ByteRange>))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    // Also comes before the change: if the certificates cannot be traced, the call fails and the
    // core keeps what it had.
    VYR_RETURN_IF_FAILED(tracer_, TraceCertificates(tracer_, certificates));

    const QelResult answer = QelSetExtraCertificates(core_.Get(), certificates);
    if (answer >= 0)
        VYR_RETURN_END(tracer_, Info, vyr::sOK);

    const vyr::result_t code = QelErrorToResultCode(answer);
    VYR_TRACE_ERROR(tracer_, FailureText{code} << "verifier=" << core_.Get()
                                               << ", QelSetExtraCertificates failed, QelResult=" << answer);
    return code;
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::VerifyTlsCertificates(const CertificateSet& certificates,
                                                              vyr::ByteRange purpose,
                                                              vyr::vector_t<VerificationResultPtr>& results)
try
{
    if (!AreUsable(purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info,
                    "verifier=" << core_.Get() << ", certCount=" << certificates.size() << ", purpose='"
                                << OidText{purpose} << "'.");

    // Starts as untrusted and turns to sOK once any certificate is trusted. For three certificates
    // judged untrusted, sOK, untrusted, the call returns sOK, and `results` tells which one it
    // was. An empty set gives errObjectUntrusted with empty `results`.
    vyr::result_t overall = vyr::errObjectUntrusted;
    vyr::vector_t<VerificationResultPtr> outcomes(certificates.size());
    for (std::size_t i = 0; i < certificates.size(); ++i)
    {
        // Passes this verifier, not a shared clone. The helper clones it anew for each certificate
        // that carries a cross-signature, so one certificate's catalogue has no effect on the
        // next.
        const vyr::result_t code = VerifyTlsCertificateImpl(tracer_, *this, certificates[i], purpose, outcomes[i]);
        // An error, unlike a verdict, ends the loop. If the second of three certificates cannot be
        // parsed, the third is not looked at.
        if (!IsAnswer(code))
            VYR_RETURN_RESULT(tracer_, code, "VerifyTlsCertificateImpl failed");
        if (code == vyr::sOK)
            overall = code;
    }
    // Assigned after the loop has finished, so a call that fails leaves the caller's vector as it
    // was. Entry i belongs to certificate i.
    results = std::move(outcomes);
    VYR_TRACE_INFO(tracer_, "END: " << vyr::FormatResult(overall) << ". ");
    return overall;
}
VERIFIER_CATCH_ALL

vyr::result_t QelSignatureVerifierImpl::VerifyTlsCertificate(vyr::ByteRange certificate, vyr::ByteRange purpose,
                                                             IQelVerificationResult** result)
try
{
    // Covers `purpose` alone; the certificate is checked by the helper when it is parsed.
    if (!AreUsable(purpose))
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    VYR_TRACE_BEGIN(tracer_, Info, "verifier=" << core_.Get() << ", purpose='" << OidText{purpose} << "'.");

    VerificationResultPtr outcome;
    const vyr::result_t code = VerifyTlsCertificateImpl(tracer_, *this, certificate, purpose, outcome);
    // With an error `outcome` need not have been set, so it is handed over for verdicts only.
    if (IsAnswer(code))
        HandOver(outcome, result);
    VYR_TRACE_INFO(tracer_, "END: " << vyr::FormatResult(code) << ". ");
    return code;
}
VERIFIER_CATCH_ALL

void QelSignatureVerifierImpl::TraceStreamName(const char* label, vyr::IIO& io) const
{
    // The name is a help for the trace. A stream that does not offer IFileDescriptor gets no line
    // and is verified all the same.
    if (const auto descriptor = vyr::TryQueryInterface<vyr::IFileDescriptor>(&io))
        VYR_TRACE_INFO(tracer_, label << QuotedFileName(*descriptor));
}

void QelSignatureVerifierImpl::TraceAdditionalContent(vyr::ByteRange additionalContent) const
{
    if (!additionalContent.empty())
        VYR_TRACE_INFO(tracer_, "additionalContent=" << BytesText{additionalContent});
}

} // namespace crypto::qel::service
