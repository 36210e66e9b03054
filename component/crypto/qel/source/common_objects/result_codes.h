// Where the results of the core library meet the framework's codes.
#pragma once

#include <crypto/qel/core/library.h>
#include <vyr/format.h>
#include <vyr/trace.h>

namespace crypto::qel {

/// errUnexpected for a value that has no code.
vyr::result_t QelResultToResultCode(QelResult value) noexcept;
/// Always a failure.
vyr::result_t QelErrorToResultCode(QelResult value) noexcept;
/// Always a failure; qelErrUnknown for a code that has no value.
QelResult ResultCodeToQelResult(vyr::result_t code) noexcept;

vyr::TextStream& operator<<(vyr::TextStream& stream, QelResult value);

/// Prints as "QelResult=qelErrNotFound (-11)".
struct CoreResultText
{
    QelResult value;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, CoreResultText text);

/// Prints as "result=0x8000004c (Not found), message=", the start of a line about a failure.
struct FailureText
{
    vyr::result_t code;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, FailureText text);

} // namespace crypto::qel

/// Runs `statement` when the core's `call` fails. It sees the failure as qelFailure and its code as qelCode.
#define QEL_IF_CORE_FAILED(call, ...)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::crypto::qel::QelResult qelFailure = (call); qelFailure < 0)                                        \
        {                                                                                                              \
            const ::vyr::result_t qelCode = ::crypto::qel::QelErrorToResultCode(qelFailure);                           \
            __VA_ARGS__;                                                                                               \
        }                                                                                                              \
    } while (false)

/// Traces "RETURN: code. name failed; QelResult=…" and returns the code.
#define QEL_RETURN_IF_CORE_FAILED(tracer, call, name)                                                                  \
    QEL_IF_CORE_FAILED(call,                                                                                           \
                       VYR_RETURN(tracer, qelCode, name << " failed; " << ::crypto::qel::CoreResultText{qelFailure}))

/// Traces "name failed; QelResult=…" and leaves by `leave`.
#define QEL_LEAVE_IF_CORE_FAILED(tracer, call, name, leave)                                                            \
    QEL_IF_CORE_FAILED(                                                                                                \
        call, VYR_TRACE_ERROR(tracer, name << " failed; " << ::crypto::qel::CoreResultText{qelFailure}); leave)
