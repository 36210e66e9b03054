// A digest together with the algorithm that made it.
#pragma once

#include <vyr/vector.h>

#include <cstdint>

namespace crypto {
namespace hash {

/// Names one of the crypto provider's hash calculators.
enum class HashClassId : std::uint32_t
{
    None = 0,
    Sha1 = 0xE65CC80A,
    Sha224 = 0x9230F996,
    Sha256 = 0xC74FB072,
    Sha384 = 0xE12588F9,
    Sha512 = 0xB990E5DD,
    Md5 = 0x345548D7,
    Md2 = 0xAF5447CD,
};

/// "SHA256" and so on; "unknown hash id" for a value that names no calculator.
const char* GetHashName(HashClassId id) noexcept;

} // namespace hash

struct HashValue
{
    /// By context a HashClassId (from a calculator), a HashType or a FileHashType; 0 when there is no digest.
    std::uint32_t id = 0;
    vyr::Bytes digest;

    bool operator==(const HashValue&) const = default;
};

} // namespace crypto
