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

/// A sum of two operands below the modulus carries out of the top at most once and a difference borrows at most
/// once; operands that are not reduced may need more corrections, and more than this many make the step fail.
inline constexpr int kQelMostCorrections = 3;

/// r += b mod m. A sum that carries out of the top takes m off until the subtraction borrows, which absorbs the
/// carry; false when three subtractions do not.
template <std::size_t N>
[[gnu::always_inline]] inline bool QelModAddTo(QelBn<N>& r, const QelBn<N>& b, const QelBn<N>& m)
{
    if (QelBnAdd(r, b) != 0)
    {
        for (int taken = 1; QelBnSub(r, m) == 0; ++taken)
        {
            if (taken == kQelMostCorrections)
                return false;
        }
    }
    if (r >= m)
        QelBnSub(r, m);
    return true;
}

/// r -= b mod m. A difference that borrows gets m added until the addition carries, which absorbs the borrow; false
/// when three additions do not.
template <std::size_t N>
[[gnu::always_inline]] inline bool QelModSubFrom(QelBn<N>& r, const QelBn<N>& b, const QelBn<N>& m)
{
    if (QelBnSub(r, b) != 0)
    {
        for (int added = 1; QelBnAdd(r, m) == 0; ++added)
        {
            if (added == kQelMostCorrections)
                return false;
        }
    }
    return true;
}

/// r = (a + b) mod m; false when the operands are too far from reduced.
template <std::size_t N>
bool QelModAdd(QelBn<N>& r, const QelBn<N>& a, const QelBn<N>& b, const QelBn<N>& m)
{
    QelBn<N> sum = a;
    const bool succeeded = QelModAddTo(sum, b, m);
    r = sum;
    return succeeded;
}

/// r = (a - b) mod m; false when the operands are too far from reduced.
template <std::size_t N>
bool QelModSub(QelBn<N>& r, const QelBn<N>& a, const QelBn<N>& b, const QelBn<N>& m)
{
    QelBn<N> difference = a;
    const bool succeeded = QelModSubFrom(difference, b, m);
    r = difference;
    return succeeded;
}

/// Whether every step of one computation succeeded. The steps go on after a failure, and the computation fails at
/// its end: a result of no use costs less than a check at every step.
class QelModStatus
{
public:
    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }

private:
    bool ok_ = true;
};

/// A step fails only on operands that are not reduced, a division by zero or an unknown reduction, and then reports
/// to `status`. Exists for 4 and 8 limbs.
template <std::size_t N>
class QelModulus
{
public:
    using Number = QelBn<N>;

    QelModulus(const Number& modulus, QelReduction reduction) : m_(modulus), reduction_(reduction) {}

    const Number& Value() const { return m_; }

    Number Reduce(const Number& a, QelModStatus& status) const;
    Number Mul(const Number& a, const Number& b, QelModStatus& status) const;
    /// Nothing for a multiple of the modulus, or when a step fails.
    std::optional<Number> Inverse(const Number& a) const;

    Number Add(const Number& a, const Number& b, QelModStatus& status) const
    {
        Number sum = a;
        if (!QelModAddTo(sum, b, m_)) [[unlikely]]
            status.Fail();
        return sum;
    }

    Number Sub(const Number& a, const Number& b, QelModStatus& status) const
    {
        Number difference = a;
        if (!QelModSubFrom(difference, b, m_)) [[unlikely]]
            status.Fail();
        return difference;
    }

private:
    Number Fold(const QelBn<2 * N>& product) const;

    Number m_;
    QelReduction reduction_;
};

/// A modulus, which computations on several threads share, as one computation uses it.
template <std::size_t N>
class QelModOps
{
public:
    using Number = QelBn<N>;

    QelModOps(const QelModulus<N>& modulus, QelModStatus& status) : modulus_(modulus), status_(status) {}

    const Number& Value() const { return modulus_.Value(); }

    Number Reduce(const Number& a) const { return modulus_.Reduce(a, status_); }
    Number Add(const Number& a, const Number& b) const { return modulus_.Add(a, b, status_); }
    Number Sub(const Number& a, const Number& b) const { return modulus_.Sub(a, b, status_); }
    Number Mul(const Number& a, const Number& b) const { return modulus_.Mul(a, b, status_); }
    std::optional<Number> Inverse(const Number& a) const { return modulus_.Inverse(a); }

    Number Negate(const Number& a) const { return Sub({}, a); }
    Number Twice(const Number& a) const { return Add(a, a); }
    Number Square(const Number& a) const { return Mul(a, a); }

private:
    const QelModulus<N>& modulus_;
    QelModStatus& status_;
};

} // namespace crypto::qel
