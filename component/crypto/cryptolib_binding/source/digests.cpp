#include <cryptolib_binding/digests.h>

#include <cryptolib_binding/cryptolib.h>

namespace crypto {

std::array<std::uint8_t, SHA_DIGEST_LENGTH> CalculateSha1(vyr::ByteRange bytes)
{
    SHA_CTX context;
    SHA1_Init(&context);
    if (!bytes.empty())
        SHA1_Update(&context, bytes.data(), bytes.size());
    std::array<std::uint8_t, SHA_DIGEST_LENGTH> digest{};
    SHA1_Final(digest.data(), &context);
    return digest;
}

std::array<std::uint8_t, SHA256_DIGEST_LENGTH> CalculateSha256(vyr::ByteRange bytes)
{
    SHA256_CTX context;
    SHA256_Init(&context);
    if (!bytes.empty())
        SHA256_Update(&context, bytes.data(), bytes.size());
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256_Final(digest.data(), &context);
    return digest;
}

} // namespace crypto
