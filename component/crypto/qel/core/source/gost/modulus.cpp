#include "modulus.h"

#include <utility>

namespace crypto::qel {

template <std::size_t N>
QelBn<N> QelModulus<N>::Reduce(const Number& a, QelModStatus& status) const
{
    Number remainder;
    if (!QelBnDivide<N>(nullptr, &remainder, a, m_)) [[unlikely]]
        status.Fail();
    return remainder;
}

template <std::size_t N>
QelBn<N> QelModulus<N>::Mul(const Number& a, const Number& b, QelModStatus& status) const
{
    const QelBn<2 * N> product = QelBnMul(a, b);
    if (reduction_ != QelReduction::Division) [[likely]]
    {
        if (reduction_ != QelReduction::AboveHalfPower && reduction_ != QelReduction::BelowPower) [[unlikely]]
            status.Fail();
        return Fold(product);
    }

    Number remainder;
    if (!QelBnDivide<2 * N>(nullptr, &remainder, product, m_)) [[unlikely]]
        status.Fail();
    return remainder;
}

/// 2^n is congruent to a small number, c or -2c, so the upper half folds into the lower one with that factor, and so
/// does the little that is carried or borrowed by it.
template <std::size_t N>
inline QelBn<N> QelModulus<N>::Fold(const QelBn<2 * N>& product) const
{
    const bool below = reduction_ == QelReduction::BelowPower;
    const Limb factor = below ? 0 - m_[0] : 2 * m_[0];
    Number result = QelBnSlice<N>(product, 0);
    const Limb* upper = product.limbs + N;
    const Limb excess =
        below ? QelBnAddProduct(result.limbs, upper, N, factor) : QelBnSubProduct(result.limbs, upper, N, factor);

    for (Limb carry = QelBnAdd(result, Number{{excess * factor}}); carry != 0 || result >= m_;)
        carry -= QelBnSub(result, m_);
    return result;
}

/// The extended Euclidean algorithm. Its cofactors alternate in sign and never exceed the modulus.
template <std::size_t N>
std::optional<QelBn<N>> QelModulus<N>::Inverse(const Number& a) const
{
    QelModStatus status;
    Number dividend = m_;
    Number divisor = Reduce(a, status);
    Number previousCofactor;
    Number cofactor{{1}};
    for (bool negative = false;; negative = !negative)
    {
        // A dividend below the divisor leaves the quotient as it is.
        Number quotient;
        Number remainder;
        if (!status.Ok() || !QelBnDivide(&quotient, &remainder, dividend, divisor))
            return std::nullopt;
        if (QelBnIsZero(remainder))
        {
            const Number inverse = negative ? Sub({}, cofactor, status) : cofactor;
            return status.Ok() ? std::optional(inverse) : std::nullopt;
        }

        for (std::size_t i = 0; i < QelBnSignificantLimbs(quotient); ++i)
            QelBnAddProduct(&previousCofactor[i], cofactor.limbs, N - i, quotient[i]);
        std::swap(previousCofactor, cofactor);
        dividend = std::exchange(divisor, remainder);
    }
}

template class QelModulus<4>;
template class QelModulus<8>;

} // namespace crypto::qel
