#include "winapi/trust_errors.h"

#include <os/error.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

struct TrustError
{
    uint32_t code;
    vyr::result_t result;
};

constexpr TrustError kTrustErrors[] = {
    {0x80090008, ProviderResult::Untrusted},            // unsupported algorithm
    {0x80096002, ProviderResult::CertificateInvalid},   // no signer certificate
    {0x80096003, ProviderResult::BadDigest},            // bad counter-signer
    {0x80096004, ProviderResult::CertificateInvalid},   // bad certificate signature
    {0x80096005, ProviderResult::CertificateInvalid},   // bad timestamp
    {0x80096010, ProviderResult::BadDigest},            // bad digest
    {0x80096019, ProviderResult::CertificateInvalid},   // basic constraints
    {0x800B0001, ProviderResult::TrustFailure},         // unknown provider
    {0x800B0002, ProviderResult::TrustFailure},         // unknown action
    {0x800B0003, ProviderResult::NotSigned},            // unknown form of subject
    {0x800B0004, ProviderResult::Untrusted},            // subject not trusted
    {0x800B0005, ProviderResult::EncodingError},        // cannot encode
    {0x800B0006, ProviderResult::EncodingError},        // cannot decode
    {0x800B0007, ProviderResult::TrustFailure},         // extensibility
    {0x800B0008, ProviderResult::TrustFailure},         // cryptographic failure
    {0x800B0009, ProviderResult::EncodingError},        // definite size
    {0x800B000A, ProviderResult::EncodingError},        // indefinite size
    {0x800B000B, ProviderResult::TrustFailure},         // object does not size itself
    {0x800B0100, ProviderResult::NotSigned},            // no signature
    {0x800B0101, ProviderResult::Expired},              // expired
    {0x800B0102, ProviderResult::CertificateInvalid},   // nesting of validity periods
    {0x800B0103, ProviderResult::CertificateInvalid},   // role
    {0x800B0104, ProviderResult::CertificateInvalid},   // path length
    {0x800B0105, ProviderResult::CertificateInvalid},   // unknown critical extension
    {0x800B0106, ProviderResult::CertificateInvalid},   // purpose
    {0x800B0107, ProviderResult::CertificateInvalid},   // issuer chaining
    {0x800B0108, ProviderResult::CertificateInvalid},   // malformed
    {0x800B0109, ProviderResult::Untrusted},            // untrusted root
    {0x800B010A, ProviderResult::Untrusted},            // no chain to a root
    {0x800B010B, ProviderResult::TrustFailure},         // general failure
    {0x800B010C, ProviderResult::Revoked},              // revoked
    {0x800B010D, ProviderResult::Untrusted},            // untrusted test root
    {0x800B010E, ProviderResult::Untrusted},            // revocation check failed
    {0x800B010F, ProviderResult::CertificateInvalid},   // common name does not match
    {0x800B0110, ProviderResult::CertificateInvalid},   // wrong usage
    {0x800B0111, ProviderResult::ExplicitlyDistrusted}, // explicit distrust
    {0x800B0112, ProviderResult::Untrusted},            // untrusted CA
    {0x800B0113, ProviderResult::CertificateInvalid},   // invalid policy
    {0x800B0114, ProviderResult::CertificateInvalid},   // invalid name
};

/// A plain error number has none of these bits.
constexpr uint32_t kFacilityBits = 0x1FFF0000;

} // namespace

vyr::result_t MapTrustErrorToResult(uint32_t code) noexcept
{
    if (code == 0)
        return vyr::sOK;
    for (const TrustError& known : kTrustErrors)
    {
        if (known.code == code)
            return known.result;
    }
    if (code & kFacilityBits)
        return ProviderResult::UnknownError;
    // Bits above the error number that no facility claims wrap it as a success code, which no trust error may become.
    const vyr::result_t result = vyr::ResultFromWin32Error(code);
    return vyr::FAILED(result) ? result : ProviderResult::UnknownError;
}

vyr::result_t MapLastErrorToResult(uint32_t error) noexcept
{
    return error == 0 ? ProviderResult::UnknownError : MapTrustErrorToResult(error);
}

vyr::result_t ResultOfFailedCall() noexcept
{
    const uint32_t error = os::LastError();
    return error == 0 ? ProviderResult::UnknownError : vyr::ResultFromWin32Error(error);
}

vyr::result_t TraceSystemError(vyr::ITracer* tracer, const char* message) noexcept
{
    const uint32_t error = os::LastError();
    VYR_TRACE_ERROR(tracer, message << ": " << vyr::text::format_hex(error));
    return MapLastErrorToResult(error);
}

} // namespace crypto::crypto_provider::winapi
