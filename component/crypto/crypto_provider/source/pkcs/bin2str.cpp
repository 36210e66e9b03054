#include <internal/crypto_provider/bin2str.h>

#include <vyr/exception.h>
#include <vyr/text/format_spec.h>

namespace crypto::crypto_provider {

vyr::u16string_t bin2str(vyr::ByteRange octets)
{
    constexpr std::uint32_t kDigitsPerOctet = 2;
    constexpr std::size_t kUnitsPerOctet = kDigitsPerOctet + 1;
    VYR_CHECK(octets.size() <= UINT32_MAX / kUnitsPerOctet, "too many octets");

    vyr::u16string_t text;
    text.reserve(octets.size() * kUnitsPerOctet);
    for (; !octets.empty(); octets.remove_suffix(1))
    {
        if (!text.empty())
            text += u' ';
        vyr::text::format_stream(text) << vyr::text::hex(octets.back(), {kDigitsPerOctet, '0'});
    }
    return text;
}

} // namespace crypto::crypto_provider
