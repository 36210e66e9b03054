#include <internal/crypto_provider/ip_address.h>

#include <climits>

namespace crypto::crypto_provider {

std::optional<IpAddress> MakeIpAddress(vyr::ByteRange octets) noexcept
{
    constexpr std::size_t kIpv4Size = 4;
    constexpr std::size_t kIpv6Size = 16;
    if (octets.size() != kIpv4Size && octets.size() != kIpv6Size)
        return std::nullopt;

    IpAddress address;
    address.version = octets.size() == kIpv4Size ? IpAddress::kVersion4 : IpAddress::kVersion6;
    for (const std::uint8_t octet : octets)
        address.value = address.value << CHAR_BIT | octet;
    return address;
}

} // namespace crypto::crypto_provider
