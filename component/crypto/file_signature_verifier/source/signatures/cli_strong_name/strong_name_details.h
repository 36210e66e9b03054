// The public key blobs of strong names.
#pragma once

#include <crypto/hash_value.h>
#include <vyr/tracer.h>

namespace filesystem_services::cli {

struct StrongNameKey
{
    /// The algorithm of the digests that the key signs.
    crypto::hash::HashClassId hashClassId = crypto::hash::HashClassId::None;
    /// A DER RSAPublicKey (RFC 8017 §A.1.1).
    vyr::Bytes publicKey;
};

/// Checks a blob field by field. With `useEffectiveKey`, the neutral key of ECMA-335 II.6.2.1.3 stands for the key of
/// the platform.
vyr::result_t CrackSignatureKey(vyr::ITracer* tracer, bool useEffectiveKey, vyr::ByteRange blob, StrongNameKey& key);

} // namespace filesystem_services::cli
