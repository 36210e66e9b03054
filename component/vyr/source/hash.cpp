#include <vyr/hash.h>

namespace vyr {

uint32_t MurmurHash2(ByteRange bytes) noexcept
{
    constexpr uint32_t kSeed = 0xC70F6907;
    constexpr uint32_t kMultiplier = 0x5BD1E995;

    uint32_t hash = kSeed ^ static_cast<uint32_t>(bytes.size());
    while (bytes.size() >= sizeof(uint32_t))
    {
        uint32_t word = TakeLe<uint32_t>(bytes) * kMultiplier;
        word ^= word >> 24;
        hash = (hash * kMultiplier) ^ (word * kMultiplier);
    }
    if (!bytes.empty())
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            hash ^= uint32_t{bytes[i]} << (8 * i);
        hash *= kMultiplier;
    }
    hash ^= hash >> 13;
    hash *= kMultiplier;
    return hash ^ (hash >> 15);
}

} // namespace vyr
