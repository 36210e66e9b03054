#include <internal/qel/verifier_with_optional_crls.h>

#include "common_objects/result_codes.h"
#include "common_objects/result_handler_impl.h"
#include "internal_factory.h"

#include <vyr/holders.h>
#include <vyr/manage_exception.h>

namespace crypto::qel::service {

vyr::result_t QelCreateVerifierWithOptionalCrls(vyr::ITracer* tracer, const CertificateSet& roots,
                                                const CertificateSet& optionalCrlRoots, vyr::ByteRange crlContainer,
                                                vyr::intrusive_ptr<IQelSignatureVerifier>& verifier)
try
{
    if (!tracer)
        return vyr::errInvalidArgument;
    VYR_TRACE_BEGIN(tracer, Info,
                    "rootsCount=" << roots.size() << ", optCrlRootsCount=" << optionalCrlRoots.size()
                                  << ", crlContainerSize=" << crlContainer.size());
    if (roots.empty() && optionalCrlRoots.empty())
        VYR_RETURN(tracer, vyr::errInvalidArgument, "no trusted roots are provided");

    if (const QelResult result = QelInitializeLibrary(); result < 0)
        VYR_RETURN_RESULT(tracer, QelErrorToResultCode(result),
                          "QelInitializeLibrary() failed; " << CoreResultText{result});
    const vyr::scope_guard uninitialize([] { QelUninitializeLibrary(); });

    common_objects::VerificationResultHandlerImpl handler(tracer);
    QelRevocationCheckerPtr checker;
    QEL_LEAVE_IF_CORE_FAILED(tracer,
                             QelCreateRevocationChecker(roots, optionalCrlRoots, false, crlContainer, handler, checker),
                             "QelCreateRevocationChecker()", return qelCode);

    CertificateSet allRoots = roots;
    allRoots.append(optionalCrlRoots);
    VYR_RETURN_IF_FAILED(tracer, GetInternalFactory()->CreateSignatureVerifier(tracer, allRoots, checker, verifier));
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer)

vyr::result_t QelCreateVerifierWithOptionalCrls(vyr::ITracer* tracer, const CertificateSet& roots,
                                                vyr::ByteRange crlContainer,
                                                vyr::intrusive_ptr<IQelSignatureVerifier>& verifier)
{
    return QelCreateVerifierWithOptionalCrls(tracer, roots, {}, crlContainer, verifier);
}

} // namespace crypto::qel::service
