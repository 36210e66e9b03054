// Object identifiers written in dotted decimal and encoded by the compiler.
#pragma once

#include <crypto/asn1/der/subidentifier.h>
#include <vyr/range.h>

namespace crypto::asn1::der {
template <std::size_t TextSize>
struct OidLiteral
{
    constexpr OidLiteral(const char (&text)[TextSize])
    {
        const char* next = text;
        const std::uint64_t first = TakeArc(next);
        Append(first * kSecondArcsPerFirst + TakeArc(next));
        while (next != text + TextSize)
            Append(TakeArc(next));
    }

    static constexpr std::uint64_t TakeArc(const char*& next)
    {
        std::uint64_t arc = 0;
        for (; *next != '.' && *next != '\0'; ++next)
            arc = arc * 10 + static_cast<std::uint64_t>(*next - '0');
        ++next;
        return arc;
    }

    constexpr void Append(std::uint64_t subidentifier)
    {
        for (const std::uint8_t byte : Base128(subidentifier))
            bytes[size++] = byte;
    }

    std::uint8_t bytes[TextSize] = {};
    std::size_t size = 0;
};

namespace detail {
template <OidLiteral Literal>
inline constexpr auto kOidBytes = Literal;
}

/// The contents octets of an identifier, as in `Oid<"2.5.4.3">()`. They are constant data, in place before any
/// initialiser runs.
template <OidLiteral Literal>
constexpr vyr::ByteRange Oid() noexcept
{
    return {detail::kOidBytes<Literal>.bytes, Literal.size};
}
} // namespace crypto::asn1::der
