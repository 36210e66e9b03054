// The MD2 message digest (RFC 1319), which the cryptographic library does not offer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace crypto::crypto_provider {

inline constexpr size_t kMd2BlockSize = 16;
inline constexpr size_t kMd2DigestSize = 16;

struct Md2Context
{
    using Block = std::array<uint8_t, kMd2BlockSize>;

    uint32_t num = 0; ///< Bytes waiting in `data`.
    Block data{};
    Block checksum{};
    Block state{};
};

// These have the shape of the library's digest functions, for which 0 is a failure. They never fail.
int Md2Init(Md2Context* context);
int Md2Update(Md2Context* context, const void* data, size_t length);
int Md2Final(unsigned char* digest, Md2Context* context);

} // namespace crypto::crypto_provider
