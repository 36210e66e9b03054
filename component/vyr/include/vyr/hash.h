// The hashes and orders that key the components' maps and sets.
#pragma once

#include <vyr/range.h>

namespace vyr {

/// The 32-bit MurmurHash2 with the framework's seed: the hash of every framework string.
uint32_t MurmurHash2(ByteRange bytes) noexcept;

/// The 32-bit FNV-1a.
uint32_t Fnv1a(ByteRange bytes) noexcept;

/// For hash containers keyed by an integer or an enumeration.
struct IntegerHash
{
    template <class T>
    size_t operator()(T key) const noexcept
    {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
        return Fnv1a(AsBytes(&key, sizeof(key)));
    }
};

/// For hash containers keyed by bytes.
struct BytesHash
{
    using is_transparent = void;
    size_t operator()(ByteRange bytes) const noexcept { return MurmurHash2(bytes); }
};

/// For ordered containers keyed by bytes; a lookup takes any byte range and copies nothing.
struct BytesLess
{
    using is_transparent = void;
    bool operator()(ByteRange left, ByteRange right) const noexcept { return left < right; }
};

/// -1, 0 or 1 by the first differing byte; a proper prefix orders first.
inline int CompareBytes(ByteRange left, ByteRange right) noexcept
{
    const std::strong_ordering order = left <=> right;
    return std::is_lt(order) ? -1 : std::is_gt(order) ? 1 : 0;
}

} // namespace vyr
