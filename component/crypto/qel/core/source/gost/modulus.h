// Arithmetic modulo an odd prime of 256 or 512 bits.
#pragma once

#include "bignum.h"

#include <optional>

namespace crypto::qel {

/// How a product is reduced, with n the number of bits of the type and c a number of less than 31 bits.
enum class QelReduction
{
    AboveHalfPower = 1, ///< The modulus is 2^(n-1) + c.
    BelowPower = 2,     ///< The modulus is 2^n - c.
    Division = 4,       ///< Any modulus.
};

/// Sums and differences need operands below the modulus; every result is below it. Exists for 4 and 8 limbs.
template <std::size_t N>
class QelModulus
{
public:
    using Number = QelBn<N>;

    QelModulus(const Number& modulus, QelReduction reduction) : m_(modulus), reduction_(reduction) {}

    const Number& Value() const { return m_; }

    Number Reduce(const Number& a) const;
    Number Add(const Number& a, const Number& b) const;
    Number Sub(const Number& a, const Number& b) const;
    Number Mul(const Number& a, const Number& b) const;
    /// Nothing for a multiple of the modulus.
    std::optional<Number> Inverse(const Number& a) const;

    Number Negate(const Number& a) const { return Sub({}, a); }
    Number Twice(const Number& a) const { return Add(a, a); }
    Number Square(const Number& a) const { return Mul(a, a); }

private:
    Number Fold(const QelBn<2 * N>& product) const;

    Number m_;
    QelReduction reduction_;
};

} // namespace crypto::qel
