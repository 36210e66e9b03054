// The hashes and orders that key the components' maps and sets.
#pragma once

#include <vyr/range.h>

namespace vyr {

/// The 32-bit MurmurHash2 with the framework's seed: the hash of every framework string.
uint32_t MurmurHash2(ByteRange bytes) noexcept;

/// For ordered containers keyed by bytes; a lookup takes any byte range and copies nothing.
struct BytesLess
{
    using is_transparent = void;
    bool operator()(ByteRange left, ByteRange right) const noexcept { return left < right; }
};

} // namespace vyr
