// The cryptography of a parsed signature: its signer's digests (RFC 5652 §5.4) and those of its counter-signature
// (§11.4) or timestamp token (RFC 3161).
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

#include <optional>

namespace filesystem_services::authenticode {

/// sOK when the signer's key signed the content, BadDigest when it did not; another failure when that is not known.
/// The record's state says by which format's algorithms the signer is judged.
vyr::result_t VerifyMessageDigest(vyr::ITracer* tracer, const SignatureVerificationData& data, ICertificate& signer);

/// The same for the counter-signer's key, the time that it states and the signer's signature value, by the algorithms
/// of the format's verifier that reads the timestamp.
vyr::result_t VerifyCounterSignatureMessageDigest(vyr::ITracer* tracer, const SignatureVerificationData& data,
                                                  ICertificate& counterSigner);

/// Describes a bare signature value for a key of the given algorithm. A DSA or ECDSA value loses its padding of zero
/// bytes, and is refused unless it is a DER SEQUENCE.
std::optional<crypto::crypto_provider::SignatureData> MakeRawSignatureInfo(vyr::ByteRange keyAlgorithm,
                                                                           vyr::ByteRange value);

} // namespace filesystem_services::authenticode
