/*
 * Ties each wrapper's core object to an initialisation of the core library that outlasts it. The
 * base class initialises first and is destroyed last, so a wrapper's handle is released before
 * QelUninitializeLibrary. If creating the object throws, the finished base is still destroyed,
 * which balances the initialisation.
 */
#include "core_library_objects.h"

#include "result_codes.h"
#include "result_handler_impl.h"
#include "texts.h"

#include <vyr/exception.h>

// `name` may be a chain of stream operands, so a call can put its arguments in the message;
// `qelCode` comes from QEL_LEAVE_IF_CORE_FAILED.
#define THROW_IF_CORE_FAILED(tracer, call, name)                                                                       \
    QEL_LEAVE_IF_CORE_FAILED(tracer, call, name, throw vyr::ResultCodeException(VYR_HERE, qelCode))

namespace crypto::qel::common_objects {

CoreLibraryObjectBase::CoreLibraryObjectBase(vyr::ITracer* tracer)
{
    // A throw here leaves the object unconstructed, so its destructor, and with it
    // QelUninitializeLibrary, does not run.
    QEL_IF_CORE_FAILED(QelInitializeLibrary(), {
        VYR_TRACE_ERROR(tracer, "QelInitializeLibrary() failed;; " << CoreResultText{qelFailure});
        throw vyr::ResultCodeException(VYR_HERE, qelCode);
    });
}

CoreLibraryObjectBase::~CoreLibraryObjectBase()
{
    QelUninitializeLibrary();
}

CoreLibraryHasher::CoreLibraryHasher(vyr::ITracer* tracer, QelHashAlgorithm algorithm) : CoreLibraryObjectBase(tracer)
{
    THROW_IF_CORE_FAILED(tracer, QelCreateHasher(algorithm, hasher_), "QelCreateHasher(alg=" << algorithm << ")");
    VYR_TRACE_INFO(tracer, "QelCreateHasher(alg=" << algorithm << ") returns " << Get());
}

CoreLibraryVerifier::CoreLibraryVerifier(vyr::ITracer* tracer, vyr::range_t<const ByteSpan> roots,
                                         const QelRevocationCheckerPtr& revocationChecker)
    : CoreLibraryObjectBase(tracer)
{
    VYR_TRACE_INFO(tracer, "Number of trusted roots: " << roots.size());
    VerificationResultHandlerImpl handler(tracer);
    THROW_IF_CORE_FAILED(tracer, QelCreateVerifier_Ex(roots, revocationChecker.get(), handler, verifier_),
                         "QelCreateVerifier_Ex()");
    VYR_TRACE_INFO(tracer, "QelCreateVerifier_Ex() returns " << Get());
}

// Initialises the library anew instead of relying on the source's initialisation, so the clone may
// outlive `source`.
CoreLibraryVerifier::CoreLibraryVerifier(vyr::ITracer* tracer, const CoreLibraryVerifier& source)
    : CoreLibraryObjectBase(tracer)
{
    THROW_IF_CORE_FAILED(tracer, QelCloneVerifier(source.Get(), verifier_), "QelCloneVerifier()");
    VYR_TRACE_INFO(tracer, "QelCloneVerifier() returns " << Get());
}

} // namespace crypto::qel::common_objects
