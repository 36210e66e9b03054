// The address, or the mask, of an iPAddress general name.
#pragma once

#include <vyr/range.h>

#include <cstdint>
#include <optional>

namespace crypto::crypto_provider {

struct IpAddress
{
    __extension__ using Value = unsigned __int128;

    static constexpr std::uint32_t kVersion4 = 4;
    static constexpr std::uint32_t kVersion6 = 6;

    Value value = 0; ///< The octets read as one big-endian number.
    std::uint32_t version = 0;

    bool operator==(const IpAddress&) const = default;
};

/// Nothing unless there are 4 or 16 octets.
std::optional<IpAddress> MakeIpAddress(vyr::ByteRange octets) noexcept;

} // namespace crypto::crypto_provider
