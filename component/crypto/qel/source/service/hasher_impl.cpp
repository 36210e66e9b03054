/*
 * Wraps a core hasher in a reference-counted object that traces its operations and turns core
 * failures into result codes. QelCreateHasher builds the object, and its function try block turns
 * an exception from construction into a code. After that, the operations that return a code go
 * through CALL_HASHER, which leaves the calling method on failure, so the lines after it run only
 * on success. The hash state lives in the core hasher, and the wrapper takes no lock around it.
 */
#include "hasher_impl.h"

#include "common_objects/core_library_objects.h"
#include "common_objects/result_codes.h"

#include <vyr/framework.h>

/// Calls the core's `function` on the hasher, and returns the code of its failure.
#define CALL_HASHER(function, ...)                                                                                     \
    QEL_IF_CORE_FAILED(function(hasher_.Get() __VA_OPT__(, ) __VA_ARGS__),                                             \
                       VYR_RETURN(tracer_, qelCode,                                                                    \
                                  "; hasher=" << hasher_.Get() << "; " #function " failed; QelResult=" << qelFailure))

namespace crypto::qel::service {

/// Neither the core nor a trace throws, so the operations need no handler.
class QelHasherImpl : public vyr::Implements<IQelHasher>
{
public:
    QelHasherImpl(vyr::ITracer* tracer, QelHashAlgorithm algorithm) : tracer_(tracer), hasher_(tracer, algorithm)
    {
        VYR_TRACE_INFO(tracer_, "Created hasher=" << hasher_.Get());
    }

    ~QelHasherImpl() { VYR_TRACE_INFO(tracer_, "Destroyed hasher=" << hasher_.Get()); }

    vyr::result_t Reset() noexcept override
    {
        VYR_TRACE_BEGIN(tracer_, Info, "hasher=" << hasher_.Get());
        CALL_HASHER(QelResetHasher);
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }

    vyr::result_t Update(vyr::ByteRange data) noexcept override
    {
        VYR_TRACE_BEGIN(tracer_, Debug,
                        "hasher=" << hasher_.Get() << ", data=" << data.data() << ", size=" << data.size());
        CALL_HASHER(QelUpdateHasher, data);
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    std::uint32_t GetDigestLength() noexcept override
    {
        VYR_TRACE_BEGIN(tracer_, Debug, "hasher=" << hasher_.Get());
        // A length of 0 is treated as failure. The method has no result code to give, so the trace
        // shows errUnexpected and the caller gets the 0.
        const std::uint32_t length = QelGetHasherDigestLength(hasher_.Get());
        VYR_TRACE_END(tracer_, Debug, length != 0 ? vyr::sOK : vyr::errUnexpected);
        return length;
    }

    QelHashAlgorithm GetDigestAlgorithmType() noexcept override
    {
        VYR_TRACE_BEGIN(tracer_, Debug, "hasher=" << hasher_.Get());
        // The invalid value also goes back to the caller as it is; only the trace turns it into
        // errUnexpected.
        const QelHashAlgorithm algorithm = QelGetHasherAlgorithm(hasher_.Get());
        VYR_TRACE_END(tracer_, Debug, algorithm != qelHashAlgorithmInvalid ? vyr::sOK : vyr::errUnexpected);
        return algorithm;
    }

    vyr::result_t FinalizeDigest(vyr::MutableByteRange digest) noexcept override
    {
        VYR_TRACE_BEGIN(tracer_, Info, "hasher=" << hasher_.Get() << ", digestSize=" << digest.size());
        CALL_HASHER(QelFinalizeHasher, digest);
        VYR_TRACE_INFO(tracer_, "Digest: " << vyr::text::blob(digest));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }

    vyr::result_t FinalizeDigestWithAdditionalContent(vyr::ByteRange additionalContent,
                                                      vyr::MutableByteRange digest) noexcept override
    {
        // This check has to precede the opening trace, since that one prints the bytes of the
        // content, whereas Update traces just an address and a size.
        if (!common_objects::AreUsable(additionalContent))
            VYR_RETURN(tracer_, vyr::errInvalidArgument);
        VYR_TRACE_BEGIN(tracer_, Info,
                        "hasher=" << hasher_.Get() << ", additionalContent=" << vyr::text::blob(additionalContent)
                                  << ", digestSize=" << digest.size());
        CALL_HASHER(QelFinalizeHasherWithAdditionalContent, additionalContent, digest);
        VYR_TRACE_INFO(tracer_, "Digest: " << vyr::text::blob(digest));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }

private:
    const vyr::TracerHolder tracer_;
    // Being const, it ties the object to one core hasher for life; Reset and Update change the
    // state behind the handle.
    const common_objects::CoreLibraryHasher hasher_;
};

vyr::result_t QelCreateHasher(vyr::ITracer* tracer, QelHashAlgorithm algorithm, vyr::intrusive_ptr<IQelHasher>& hasher)
try
{
    // Without a tracer there is nothing to report through, so this failure returns silently.
    if (!tracer)
        return vyr::errInvalidArgument;
    VYR_TRACE_BEGIN(tracer, Info);
    // The assignment happens only after construction succeeded, so a throwing constructor leaves
    // the caller's pointer as it was.
    hasher = vyr::MakeObject<QelHasherImpl>(tracer, algorithm);
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::qel::service
