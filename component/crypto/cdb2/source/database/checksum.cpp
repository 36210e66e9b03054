/*
 * Computes the SHA-256 digest of a byte range in one pass; an empty range skips the update and
 * gives the digest of no bytes.
 */
#include "checksum.h"

#include <cryptolib_binding/cryptolib.h>

namespace crypto::cdb2::internal {

Checksum CalculateChecksum(vyr::ByteRange bytes)
{
    SHA256_CTX context;
    SHA256_Init(&context);
    if (!bytes.empty())
        SHA256_Update(&context, bytes.data(), bytes.size());
    Checksum checksum;
    SHA256_Final(checksum.data(), &context);
    return checksum;
}

} // namespace crypto::cdb2::internal
