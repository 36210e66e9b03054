#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/subidentifier.h>
#include <vyr/exception.h>
#include <vyr/format.h>

#include <algorithm>

namespace crypto::asn1::der {
namespace {
/// An arc is read into 32 bits, and four bytes of seven bits keep it from overflowing them. The arcs of every
/// identifier that signatures and certificates use fit.
constexpr std::size_t kMaxSubidentifierBytes = 4;

bool TakeSubidentifier(vyr::ByteRange& oid, std::uint32_t& value)
{
    value = 0;
    for (std::size_t count = 0; count < kMaxSubidentifierBytes && !oid.empty(); ++count)
    {
        const std::uint8_t byte = oid.take_front();
        value = value << kBase128Bits | (byte & kBase128Mask);
        if ((byte & kBase128More) == 0)
            return true;
        if (value == 0)
            return false;
    }
    return false;
}

/// Takes a number, leading zeros allowed, that has at most one digit more than fits 32 bits.
bool TakeNumber(vyr::string_view& text, std::uint64_t& value)
{
    const std::size_t size = text.size();
    for (value = 0; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1))
    {
        if (value > UINT32_MAX)
            return false;
        value = value * 10 + static_cast<std::uint64_t>(text.front() - '0');
    }
    return text.size() != size;
}

bool TakeDotAndNumber(vyr::string_view& text, std::uint64_t& value)
{
    if (!text.starts_with('.'))
        return false;
    text.remove_prefix(1);
    return TakeNumber(text, value);
}

void AppendSubidentifier(vyr::Bytes& oid, std::uint64_t value)
{
    const Base128 encoded(value);
    oid.append(encoded.begin(), encoded.end());
}
} // namespace

vyr::string_t OidToString(vyr::ByteRange oid)
{
    vyr::string_t text;
    if (TryOidToString(oid, text))
        return text;
    return vyr::Format(vyr::text::hex_bytes{oid});
}

bool TryOidToString(vyr::ByteRange oid, vyr::string_t& text)
{
    std::uint32_t value = 0;
    if (!TakeSubidentifier(oid, value))
        return false;

    vyr::StringStream stream;
    const std::uint32_t first = std::min(value / kSecondArcsPerFirst, kMaxFirstArc);
    stream << first << '.' << value - first * kSecondArcsPerFirst;
    while (!oid.empty())
    {
        if (!TakeSubidentifier(oid, value))
            return false;
        stream << '.' << value;
    }
    text = stream.Take();
    return true;
}

bool IsDerOid(vyr::ByteRange oid)
{
    if (oid.empty() || (oid.back() & kBase128More) != 0)
        return false;
    bool startsSubidentifier = true;
    for (const std::uint8_t byte : oid)
    {
        if (startsSubidentifier && byte == kBase128More)
            return false;
        startsSubidentifier = (byte & kBase128More) == 0;
    }
    return true;
}

vyr::Bytes StringToOid(vyr::string_view text)
{
    vyr::Bytes oid;
    VYR_CHECK(TryStringToOid(text, oid), "invalid OID string");
    return oid;
}

bool TryStringToOid(vyr::string_view text, vyr::Bytes& oid)
{
    std::uint64_t first = 0;
    std::uint64_t arc = 0;
    if (!TakeNumber(text, first) || !TakeDotAndNumber(text, arc) || !CombineFirstArcs(first, arc, arc))
        return false;

    vyr::Bytes encoded;
    AppendSubidentifier(encoded, arc);
    while (!text.empty())
    {
        if (!TakeDotAndNumber(text, arc))
            return false;
        AppendSubidentifier(encoded, arc);
    }
    oid = std::move(encoded);
    return true;
}
} // namespace crypto::asn1::der
