// The system's error numbers as result codes.
#pragma once

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

/// For a trust error or a plain error number; 0 gives sOK.
vyr::result_t MapTrustErrorToResult(uint32_t code) noexcept;

/// For the error that a failed call left: never a success.
vyr::result_t MapLastErrorToResult(uint32_t error) noexcept;

/// The last error by the framework's map of plain error numbers; never a success.
vyr::result_t ResultOfFailedCall() noexcept;

/// Traces the last error behind `message` and returns its result code.
vyr::result_t TraceSystemError(vyr::ITracer* tracer, const char* message) noexcept;

} // namespace crypto::crypto_provider::winapi
