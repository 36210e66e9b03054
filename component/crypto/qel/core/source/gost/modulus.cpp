#include "modulus.h"

#include <utility>

namespace crypto::qel {

template <std::size_t N>
QelBn<N> QelModulus<N>::Reduce(const Number& a) const
{
    Number quotient;
    Number remainder;
    QelBnDivide(quotient, remainder, a, m_);
    return remainder;
}

template <std::size_t N>
QelBn<N> QelModulus<N>::Add(const Number& a, const Number& b) const
{
    Number sum = a;
    if (QelBnAdd(sum, b) != 0 || sum >= m_)
        QelBnSub(sum, m_);
    return sum;
}

template <std::size_t N>
QelBn<N> QelModulus<N>::Sub(const Number& a, const Number& b) const
{
    Number difference = a;
    if (QelBnSub(difference, b) != 0)
        QelBnAdd(difference, m_);
    return difference;
}

template <std::size_t N>
QelBn<N> QelModulus<N>::Mul(const Number& a, const Number& b) const
{
    const QelBn<2 * N> product = QelBnMul(a, b);
    if (reduction_ != QelReduction::Division)
        return Fold(product);

    QelBn<2 * N> quotient;
    Number remainder;
    QelBnDivide(quotient, remainder, product, m_);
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
    Number dividend = m_;
    Number divisor = Reduce(a);
    Number previousCofactor;
    Number cofactor{{1}};
    for (bool negative = false;; negative = !negative)
    {
        Number quotient;
        Number remainder;
        if (!QelBnDivide(quotient, remainder, dividend, divisor))
            return std::nullopt;
        if (QelBnIsZero(remainder))
            return negative ? Negate(cofactor) : cofactor;

        for (std::size_t i = 0; i < QelBnSignificantLimbs(quotient); ++i)
            QelBnAddProduct(&previousCofactor[i], cofactor.limbs, N - i, quotient[i]);
        std::swap(previousCofactor, cofactor);
        dividend = std::exchange(divisor, remainder);
    }
}

template class QelModulus<4>;
template class QelModulus<8>;

} // namespace crypto::qel
