// The result object that a verification hands to its caller.
#pragma once

#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/signature_verifier.h>

namespace crypto::qel::service {

VerificationResultPtr MakeVerificationResult(const QelVerificationOutcome& outcome);

/// Whether the code of a verification is a verdict, which comes with a result object.
constexpr bool IsAnswer(vyr::result_t code) noexcept
{
    return vyr::SUCCEEDED(code) || code == vyr::errObjectUntrusted;
}

/// `out` is null when the caller wants no result.
void HandOver(VerificationResultPtr result, IQelVerificationResult** out) noexcept;

} // namespace crypto::qel::service
