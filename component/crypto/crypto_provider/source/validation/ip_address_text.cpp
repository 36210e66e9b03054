/*
 * Reads an IPv4 or IPv6 literal, with an optional port or zone, into an IpAddress.
 * ParseIpAddressText picks the family by where the first colon stands and hands over to one of the
 * two literal functions, which are built from the smaller Take functions. These shorten the
 * caller's view as they read, so text left over at the end means a malformed literal.
 */
#include <internal/crypto_provider/host_name.h>

#include <algorithm>
#include <charconv>
#include <limits>

// Each Take function cuts what it recognises off the front of the text, and gives nothing when that is malformed.

namespace crypto::crypto_provider::certificate {
namespace {

constexpr int kOctal = 8;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

constexpr int kIpv4Octets = 4;
constexpr int kBitsPerOctet = 8;
constexpr int kIpv6Groups = 8;
constexpr int kGroupsPerIpv4 = 2;
constexpr int kBitsPerGroup = 16;
/// The first colon of an IPv6 literal stands within this many characters, as in "[1234:", a port's never does.
constexpr size_t kIpv6ProbeLength = 6;

bool Take(std::string_view& text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The number must fit `Number`, since from_chars reports one that is too large as an error: as an
// octet 255 passes and 256 does not. Neither a sign nor a blank may come before the digits.
template <class Number>
std::optional<Number> TakeNumber(std::string_view& text, int base)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc())
        return std::nullopt;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return value;
}

/// A port or a zone: true when it is absent or well formed.
template <class Number>
bool SkipSuffix(std::string_view& text, std::string_view mark)
{
    return !Take(text, mark) || TakeNumber<Number>(text, kDecimal);
}

std::optional<std::uint8_t> TakeOctet(std::string_view& text)
{
    if (Take(text, "0x") || Take(text, "0X"))
        return TakeNumber<std::uint8_t>(text, kHexadecimal);
    // A leading zero means octal, as in inet_aton: "010" is 8. Of "08" only the zero is read, and
    // the 8 left over makes the address fail.
    return TakeNumber<std::uint8_t>(text, text.starts_with('0') ? kOctal : kDecimal);
}

std::optional<std::uint32_t> TakeIpv4(std::string_view& text)
{
    std::uint32_t value = 0;
    for (int i = 0; i < kIpv4Octets; ++i)
    {
        if (i > 0 && !Take(text, "."))
            return std::nullopt;
        const auto octet = TakeOctet(text);
        if (!octet)
            return std::nullopt;
        value = value << kBitsPerOctet | *octet;
    }
    return value;
}

struct Groups
{
    IpAddress::Value value = 0;
    int count = 0;
};

/// The whole text as groups between single colons; the last two may be written as an IPv4 address.
std::optional<Groups> ParseGroups(std::string_view text)
{
    Groups groups;
    while (!text.empty())
    {
        if (groups.count > 0 && !Take(text, ":"))
            return std::nullopt;

        // Tested once the separator is gone: with no colon ahead this is the last piece, the only
        // one that may be dotted.
        const bool dotted = text.find(':') == text.npos && text.find('.') != text.npos;
        std::optional<std::uint32_t> next;
        if (dotted)
            next = TakeIpv4(text);
        else
            next = TakeNumber<std::uint16_t>(text, kHexadecimal);
        if (!next)
            return std::nullopt;

        const int width = dotted ? kGroupsPerIpv4 : 1;
        groups.value = groups.value << (width * kBitsPerGroup) | *next;
        groups.count += width;
    }
    return groups;
}

/// RFC 4291 §2.2.
std::optional<IpAddress::Value> ParseIpv6(std::string_view text)
{
    const bool dotted = text.find('.') != text.npos;
    // The limit on colons also caps the groups at eight, so the shifts in ParseGroups push none
    // out. A dotted end puts two groups behind one colon, hence one colon fewer.
    if (std::count(text.begin(), text.end(), ':') >= (dotted ? kIpv6Groups - 1 : kIpv6Groups))
        return std::nullopt;

    constexpr std::string_view kGap = "::";
    const size_t gap = text.find(kGap);
    if (gap == text.npos)
    {
        const auto all = ParseGroups(text);
        return all && all->count == kIpv6Groups ? std::optional(all->value) : std::nullopt;
    }

    const auto head = ParseGroups(text.substr(0, gap));
    const auto tail = ParseGroups(text.substr(gap + kGap.size()));
    if (!head || !tail || text.find('.') < gap)
        return std::nullopt;
    // The head moves to the top and the gap stays zero: in "1:2::3" the head 0x10002 shifts by 96
    // bits and 3 fills the lowest group. An empty head is kept apart because its shift would be
    // the full 128 bits.
    return head->count == 0 ? tail->value : head->value << ((kIpv6Groups - head->count) * kBitsPerGroup) | tail->value;
}

std::optional<IpAddress> TakeIpv4Literal(std::string_view& text)
{
    const auto value = TakeIpv4(text);
    if (!value || !SkipSuffix<std::uint16_t>(text, ":"))
        return std::nullopt;
    return IpAddress{*value, IpAddress::kVersion4};
}

std::optional<IpAddress> TakeIpv6Literal(std::string_view& text)
{
    const bool bracketed = Take(text, "[");
    // In "[fe80::1%4]:443" the address ends at the percent sign; zone, bracket and port follow in
    // that order. A port needs the brackets, since without them its colon would belong to the
    // address.
    const std::string_view address = text.substr(0, text.find_first_of("%]"));
    text.remove_prefix(address.size());

    const auto value = ParseIpv6(address);
    if (!value || !SkipSuffix<std::uint32_t>(text, "%"))
        return std::nullopt;
    if (bracketed && !(Take(text, "]") && SkipSuffix<std::uint16_t>(text, ":")))
        return std::nullopt;
    return IpAddress{*value, IpAddress::kVersion6};
}

} // namespace

// Empty text succeeds with a default address instead of failing. On failure `address` keeps its
// old value.
vyr::result_t ParseIpAddressText(std::string_view text, IpAddress& address)
{
    text = text.substr(0, text.find('\0'));
    if (text.empty())
    {
        address = {};
        return vyr::sOK;
    }

    const auto parsed = text.find(':') < kIpv6ProbeLength ? TakeIpv6Literal(text) : TakeIpv4Literal(text);
    if (!parsed || !text.empty())
        return vyr::errUnspecified;
    address = *parsed;
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::certificate
