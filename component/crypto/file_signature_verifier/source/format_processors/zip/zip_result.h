// The outcome of a check of a zip-family package: a status, or the code of what kept the check from reaching one.
#pragma once

#include <crypto/file_signature_verifier/results.h>
#include <vyr/holders.h>
#include <vyr/result.h>
#include <vyr/trace.h>

namespace filesystem_services::authenticode {

enum class ZipVerifyStatus : std::uint32_t
{
    /// The file has no signature of the kind looked for.
    NotSigned = 0,
    /// It has one, but that or the package around it does not verify.
    Untrusted = 1,
    /// The check passed, and has written its verdict into the record.
    Succeeded = 2,
};

/// Converts from a failure code too, so that VYR_RETURN_IF_FAILED serves the functions that return it.
class [[nodiscard]] ZipResult : public vyr::retval<ZipVerifyStatus, vyr::result_t>
{
public:
    ZipResult(ZipVerifyStatus status) : retval(status) {}
    ZipResult(vyr::result_t code) : retval(failure(code)) {}

    bool operator==(ZipVerifyStatus status) const { return has_value() && value() == status; }
};

vyr::TextStream& operator<<(vyr::TextStream& stream, ZipVerifyStatus status);
vyr::TextStream& operator<<(vyr::TextStream& stream, const ZipResult& result);

} // namespace filesystem_services::authenticode

/// Runs `statement` when `expression` gives anything but Succeeded, which it sees as zipOutcome.
#define ZIP_DETAIL_UNLESS_SUCCEEDED(expression, ...)                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const ::filesystem_services::authenticode::ZipResult zipOutcome = (expression);                            \
            zipOutcome != ::filesystem_services::authenticode::ZipVerifyStatus::Succeeded)                             \
            __VA_ARGS__;                                                                                               \
    } while (false)

/// VYR_RETURN_RESULT when `expression` gives anything but Succeeded.
#define ZIP_RETURN_UNLESS_SUCCEEDED(tracer, expression, ...)                                                           \
    ZIP_DETAIL_UNLESS_SUCCEEDED(expression, VYR_RETURN_RESULT(tracer, zipOutcome, __VA_ARGS__))

/// The same without a trace.
#define ZIP_PASS_UNLESS_SUCCEEDED(...) ZIP_DETAIL_UNLESS_SUCCEEDED((__VA_ARGS__), return zipOutcome)
