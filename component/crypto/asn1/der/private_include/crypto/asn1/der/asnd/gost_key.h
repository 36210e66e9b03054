// GOST R 34.10-2012 public keys and their parameters (RFC 9215 §4).
#pragma once

#include <crypto/asn1/der/asnd/structures.h>

namespace crypto::asn1::der {
/// Both outputs are OID contents; `digestParamSet` is empty when absent.
AsndResult AsndParseGostKeyParameters(ByteSpan parameters, ByteSpan& paramSet, ByteSpan& digestParamSet);
AsndResult AsndParseGostPublicKey(ByteSpan keyBits, ByteSpan& key);
/// The digest that goes with a parameter set; empty for a set that is not known.
ByteSpan AsndDefaultGostDigest(ByteSpan paramSet);
/// Accepts every key of another algorithm.
AsndResult AsndValidateGostKeyAlgorithm(const AsndAlgorithmIdentifier& algorithm);
} // namespace crypto::asn1::der
