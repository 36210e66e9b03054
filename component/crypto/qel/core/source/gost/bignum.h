// Unsigned integers of a fixed number of 64-bit limbs. They only ever hold public values, so nothing is constant-time.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crypto::qel {

using Limb = std::uint64_t;
__extension__ using DoubleLimb = unsigned __int128;
inline constexpr unsigned kLimbBits = 64;

/// The least significant limb comes first, so the memory of a number is its little-endian byte string.
template <std::size_t N>
struct QelBn
{
    Limb limbs[N] = {};

    constexpr Limb& operator[](std::size_t index) { return limbs[index]; }
    constexpr Limb operator[](std::size_t index) const { return limbs[index]; }

    bool operator==(const QelBn&) const = default;
    std::strong_ordering operator<=>(const QelBn& other) const
    {
        std::size_t index = N - 1;
        while (index != 0 && limbs[index] == other[index])
            --index;
        return limbs[index] <=> other[index];
    }
};

/// From lower-case digits, the most significant first.
template <std::size_t N>
constexpr QelBn<N> QelBnFromHex(std::string_view digits)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    QelBn<N> number;
    for (std::size_t bit = 0; !digits.empty(); bit += 4, digits.remove_suffix(1))
        number[bit / kLimbBits] |= Limb{kDigits.find(digits.back())} << bit % kLimbBits;
    return number;
}

/// The `M` limbs from `first` on.
template <std::size_t M, std::size_t N>
QelBn<M> QelBnSlice(const QelBn<N>& a, std::size_t first)
{
    QelBn<M> slice;
    for (std::size_t i = 0; i < M; ++i)
        slice[i] = a[first + i];
    return slice;
}

template <std::size_t N>
std::size_t QelBnSignificantLimbs(const QelBn<N>& a)
{
    std::size_t count = N;
    while (count != 0 && a[count - 1] == 0)
        --count;
    return count;
}

template <std::size_t N>
bool QelBnIsZero(const QelBn<N>& a)
{
    return QelBnSignificantLimbs(a) == 0;
}

/// Bits beyond the number are zero. The field may not cross a limb.
template <std::size_t N>
unsigned QelBnBits(const QelBn<N>& a, std::size_t first, unsigned count)
{
    return first < N * kLimbBits
               ? static_cast<unsigned>(a[first / kLimbBits] >> first % kLimbBits) & ((1U << count) - 1)
               : 0;
}

inline Limb AddLimbs(Limb a, Limb b, Limb& carry)
{
    Limb sum = 0;
    const bool first = __builtin_add_overflow(a, b, &sum);
    const bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = Limb{first} + Limb{second};
    return sum;
}

inline Limb SubtractLimbs(Limb a, Limb b, Limb& borrow)
{
    Limb difference = 0;
    const bool first = __builtin_sub_overflow(a, b, &difference);
    const bool second = __builtin_sub_overflow(difference, borrow, &difference);
    borrow = Limb{first} + Limb{second};
    return difference;
}

/// The low limb of a·b + c + carry; the high one becomes the carry.
inline Limb MultiplyAddLimbs(Limb a, Limb b, Limb c, Limb& carry)
{
    const DoubleLimb product = DoubleLimb{a} * b;
    Limb high = static_cast<Limb>(product >> kLimbBits);
    Limb low = static_cast<Limb>(product);
    high += __builtin_add_overflow(low, c, &low);
    high += __builtin_add_overflow(low, carry, &low);
    carry = high;
    return low;
}

/// r += b; returns the carry.
template <std::size_t N>
Limb QelBnAdd(QelBn<N>& r, const QelBn<N>& b)
{
    Limb carry = 0;
    for (std::size_t i = 0; i < N; ++i)
        r[i] = AddLimbs(r[i], b[i], carry);
    return carry;
}

/// r -= b; returns the borrow.
template <std::size_t N>
Limb QelBnSub(QelBn<N>& r, const QelBn<N>& b)
{
    Limb borrow = 0;
    for (std::size_t i = 0; i < N; ++i)
        r[i] = SubtractLimbs(r[i], b[i], borrow);
    return borrow;
}

/// r += a·digit over `count` limbs; returns the limb that carries out.
inline Limb QelBnAddProduct(Limb* r, const Limb* a, std::size_t count, Limb digit)
{
    Limb carry = 0;
    for (std::size_t i = 0; i < count; ++i)
        r[i] = MultiplyAddLimbs(a[i], digit, r[i], carry);
    return carry;
}

/// r -= a·digit over `count` limbs; returns the limb that is borrowed.
inline Limb QelBnSubProduct(Limb* r, const Limb* a, std::size_t count, Limb digit)
{
    Limb borrow = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Limb low = MultiplyAddLimbs(a[i], digit, 0, borrow);
        borrow += __builtin_sub_overflow(r[i], low, &r[i]);
    }
    return borrow;
}

template <std::size_t N>
QelBn<2 * N> QelBnMul(const QelBn<N>& a, const QelBn<N>& b)
{
    QelBn<2 * N> product;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i)
        product[i + N] = QelBnAddProduct(&product[i], a.limbs, N, b[i]);
    return product;
}

namespace detail {

/// Whether the `count` limbs of `a` stand for less than those of `b`.
inline bool IsBelow(const Limb* a, const Limb* b, std::size_t count)
{
    std::size_t index = count - 1;
    while (index != 0 && a[index] == b[index])
        --index;
    return a[index] < b[index];
}

/// Shifts by less than a limb, into one limb more.
template <std::size_t N>
QelBn<N + 1> ShiftLeft(const QelBn<N>& a, unsigned bits)
{
    QelBn<N + 1> shifted;
    for (std::size_t i = 0; i < N; ++i)
    {
        shifted[i] |= a[i] << bits;
        shifted[i + 1] = a[i] >> 1 >> (kLimbBits - 1 - bits);
    }
    return shifted;
}

/// The quotient of the `count` + 1 limbs of `rest` by `divisor`, or at most two more, since the divisor has its top bit
/// set. A look at its second limb makes an estimate that is too large rare.
inline Limb EstimateQuotientDigit(const Limb* rest, const Limb* divisor, std::size_t count)
{
    const Limb top = divisor[count - 1];
    if (rest[count] >= top)
        return ~Limb{0};
    const auto digit = static_cast<Limb>((DoubleLimb{rest[count]} << kLimbBits | rest[count - 1]) / top);
    if (count == 1)
        return digit;
    const Limb remainder = rest[count - 1] - digit * top;
    return digit - Limb{DoubleLimb{digit} * divisor[count - 2] >> kLimbBits > remainder};
}

/// Takes the largest multiple of `divisor` off the `count` + 1 limbs of `rest`, and returns the factor.
inline Limb TakeQuotientDigit(Limb* rest, const Limb* divisor, std::size_t count)
{
    if (rest[count] == 0 && rest[count - 1] < divisor[count - 1])
        return 0;
    Limb digit = EstimateQuotientDigit(rest, divisor, count);
    rest[count] -= QelBnSubProduct(rest, divisor, count, digit);
    for (; rest[count] != 0; --digit)
        rest[count] += QelBnAddProduct(rest, divisor, count, 1);
    return digit;
}

} // namespace detail

/// Long division (Knuth, The Art of Computer Programming §4.3.1, algorithm D) into a quotient of `Q` limbs; either
/// result may be null. It fails for a zero divisor, for a quotient that needs more than `Q` limbs, and for a divisor
/// of one limb when `Q` is smaller than `A`. When a < b the remainder is a and the quotient is not written, so a
/// caller that reads it starts from zero.
template <std::size_t Q, std::size_t A, std::size_t B>
bool QelBnDivide(QelBn<Q>* quotient, QelBn<B>* remainder, const QelBn<A>& a, const QelBn<B>& b)
{
    static_assert(A >= B);
    const std::size_t count = QelBnSignificantLimbs(b);
    if (count == 0)
        return false;
    const std::size_t end = QelBnSignificantLimbs(a);
    if (end <= count && (end < count || detail::IsBelow(a.limbs, b.limbs, count))) [[unlikely]]
    {
        if (remainder)
            *remainder = QelBnSlice<B>(a, 0);
        return true;
    }
    if (count == 1 && Q < A) [[unlikely]]
        return false;
    if (end == 1) [[unlikely]]
    {
        if (quotient)
            *quotient = QelBn<Q>{{a[0] / b[0]}};
        if (remainder)
            *remainder = QelBn<B>{{a[0] % b[0]}};
        return true;
    }

    const auto shift = static_cast<unsigned>(std::countl_zero(b[count - 1]));
    const QelBn<B + 1> divisor = detail::ShiftLeft(b, shift);
    // The partial remainder lives here: one in memory that a caller passed in costs a fifth of a division.
    QelBn<A + 1> rest = detail::ShiftLeft(a, shift);
    if (quotient)
        *quotient = {};
    for (std::size_t top = end; top >= count; --top)
    {
        // Reducing a product has a divisor of full length; naming that length lets the loops be unrolled.
        Limb* window = &rest[top - count];
        const Limb digit = count == B ? detail::TakeQuotientDigit(window, divisor.limbs, B)
                                      : detail::TakeQuotientDigit(window, divisor.limbs, count);
        const std::size_t index = top - count;
        if constexpr (Q < A)
        {
            if (index >= Q)
            {
                if (digit != 0)
                    return false;
                continue;
            }
        }
        if (quotient)
            (*quotient)[index] = digit;
    }
    if (remainder)
    {
        for (std::size_t i = 0; i < B; ++i)
            (*remainder)[i] = rest[i] >> shift | rest[i + 1] << 1 << (kLimbBits - 1 - shift);
    }
    return true;
}

} // namespace crypto::qel
