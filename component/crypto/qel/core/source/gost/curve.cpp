/*
 * Does point arithmetic on 256-bit and 512-bit curves, in Weierstrass or Edwards form. LoadPoint
 * turns affine Weierstrass coordinates into internal projective ones and ToAffineX leads back; in
 * between, Double, Add and Negate choose the formulas for the curve's form. A single point is
 * multiplied with a sliding window, a table of precomputed multiples with bucket sums. Field
 * arithmetic reports failure through a status object that is handed down and checked at the end.
 */
#include "curve.h"

#include <cstdlib>

namespace crypto::qel {
namespace {

using Digits = std::array<int, kQelEcDigitCount>;

/// Digits of 8 bits would fill 128 buckets; split at this power of two they fill 16 and 7.
constexpr unsigned kLowDigitBits = 3;
// A digit has as many bits as the number has limbs, so with 4 limbs it is at most 8 in magnitude
// and needs no split.
constexpr std::size_t kLongestUnsplitDigit = 4;

/// Digits from -2^(N-1) to 2^(N-1) - 1, the least significant first.
template <std::size_t N>
Digits Recode(const QelBn<N>& scalar)
{
    constexpr int kBase = 1 << N;
    Digits digits{};
    int carry = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // With N = 4, a nibble of 9 becomes -7 and carries 1; a nibble of 15 that receives a carry
        // becomes 0 and carries on. Positions past the top of the scalar read as zero and only
        // take the carry.
        const int value = static_cast<int>(QelBnBits(scalar, i * N, N)) + carry;
        carry = value >= kBase / 2 ? 1 : 0;
        digits[i] = value - carry * kBase;
    }
    return digits;
}

} // namespace

template <std::size_t N>
QelGostCurve<N>::QelGostCurve(const QelGostCurveParameters<N>& parameters)
    : parameters_(parameters), field_(parameters.p, parameters.reduction), order_(parameters.q, QelReduction::Division)
{
    const std::optional<Point> base = LoadPoint(parameters.x, parameters.y);
    QelModStatus status;
    // Without a usable base point the table is filled from infinity, which Double returns
    // unchanged, and valid_ comes out false.
    baseTable_ = BuildTable(base.value_or(Point()), status);
    valid_ = base && status.Ok();
}

template <std::size_t N>
std::optional<QelEcPoint<N>> QelGostCurve<N>::LoadPoint(const Number& x, const Number& y) const
{
    QelModStatus status;
    const Field f(field_, status);
    if (x >= f.Value() || y >= f.Value())
        return std::nullopt;

    Point point{x, y, {{1}}};
    if (IsEdwards())
    {
        // X = y / (x - t) and Y = (x - t + s) / (x - t - s), with one inversion for both.
        const Number shifted = f.Sub(x, parameters_.t);
        const Number lowered = f.Sub(shifted, parameters_.s);
        // There is no inverse when x is t or t + s, and such a point is refused.
        const std::optional<Number> inverse = f.Inverse(f.Mul(shifted, lowered));
        if (!inverse)
            return std::nullopt;
        point.x = f.Mul(f.Mul(y, lowered), *inverse);
        point.y = f.Mul(f.Mul(f.Add(shifted, parameters_.s), shifted), *inverse);
    }
    return IsOnCurve(point, status) && status.Ok() ? std::optional(point) : std::nullopt;
}

template <std::size_t N>
bool QelGostCurve<N>::IsOnCurve(const Point& point) const
{
    QelModStatus status;
    return IsOnCurve(point, status) && status.Ok();
}

template <std::size_t N>
bool QelGostCurve<N>::IsOnCurve(const Point& point, QelModStatus& status) const
{
    const Field f(field_, status);
    if (point.AtInfinity() || std::max({point.x, point.y, point.z}) >= f.Value())
        return false;

    const Number xx = f.Square(point.x);
    const Number yy = f.Square(point.y);
    const Number zz = f.Square(point.z);
    // These are inverted Edwards coordinates: affine x is Z/X and y is Z/Y, which turns x² + y² =
    // 1 + d·x²·y² into this equation. The neutral element has x = 0 and so no such form, hence the
    // separate handling of infinity.
    if (IsEdwards())
        return f.Mul(f.Add(xx, yy), zz) == f.Add(f.Mul(xx, yy), f.Mul(parameters_.d, f.Square(zz)));
    const Number linear = f.Add(f.Mul(parameters_.a, point.x), f.Mul(parameters_.b, point.z));
    return f.Mul(yy, point.z) == f.Add(f.Mul(xx, point.x), f.Mul(linear, zz));
}

template <std::size_t N>
std::optional<QelBn<N>> QelGostCurve<N>::ToAffineX(const Point& point) const
{
    QelModStatus status;
    const Field f(field_, status);
    // Also turns away infinity, which has no affine x.
    if (!IsOnCurve(point, status))
        return std::nullopt;
    const std::optional<Number> inverse = f.Inverse(IsEdwards() ? f.Sub(point.y, point.z) : point.z);
    if (!inverse)
        return std::nullopt;
    // Undoes LoadPoint: (Y + Z) / (Y - Z) equals (x - t) / s.
    const Number x = IsEdwards() ? f.Add(f.Mul(f.Mul(parameters_.s, f.Add(point.y, point.z)), *inverse), parameters_.t)
                                 : f.Mul(point.x, *inverse);
    return status.Ok() ? std::optional(x) : std::nullopt;
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::Negate(Point point, QelModStatus& status) const
{
    // `point` is a copy, so the caller's table entry keeps its sign.
    Number& coordinate = IsEdwards() ? point.x : point.y;
    coordinate = Field(field_, status).Negate(coordinate);
    return point;
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::Double(const Point& point, QelModStatus& status) const
{
    if (point.AtInfinity())
        return point;
    return IsEdwards() ? DoubleEdwards(point, status) : DoubleWeierstrass(point, status);
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::Add(const Point& left, const Point& right, QelModStatus& status) const
{
    if (left.AtInfinity() || right.AtInfinity())
        return left.AtInfinity() ? right : left;
    return IsEdwards() ? AddEdwards(left, right, status) : AddWeierstrass(left, right, status);
}

// The formulas are those of Bernstein and Lange's Explicit-Formulas Database, with its names.

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::DoubleWeierstrass(const Point& point, QelModStatus& status) const
{
    const Field f(field_, status);
    const Number xx = f.Square(point.x);
    const Number w = f.Add(f.Mul(parameters_.a, f.Square(point.z)), f.Add(f.Twice(xx), xx));
    const Number s = f.Twice(f.Mul(point.y, point.z));
    const Number r = f.Mul(point.y, s);
    const Number b = f.Twice(f.Mul(point.x, r));
    const Number h = f.Sub(f.Square(w), f.Twice(b));
    return {f.Mul(h, s), f.Sub(f.Mul(w, f.Sub(b, h)), f.Twice(f.Square(r))), f.Mul(s, f.Square(s))};
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::AddWeierstrass(const Point& left, const Point& right, QelModStatus& status) const
{
    const Field f(field_, status);
    const Number y1z2 = f.Mul(left.y, right.z);
    const Number x1z2 = f.Mul(left.x, right.z);
    const Number u = f.Sub(f.Mul(right.y, left.z), y1z2);
    const Number v = f.Sub(f.Mul(right.x, left.z), x1z2);
    // Equal x leaves two cases. For equal points the formula below would yield only zeros, so they
    // are doubled; opposite points cancel to infinity. Equal points are routine here: SumBuckets
    // adds `running` to an identical `result` when its second round brings no new entry.
    if (QelBnIsZero(v))
        return QelBnIsZero(u) ? DoubleWeierstrass(left, status) : Point();

    const Number z1z2 = f.Mul(left.z, right.z);
    const Number vv = f.Square(v);
    const Number vvv = f.Mul(v, vv);
    const Number r = f.Mul(vv, x1z2);
    const Number a = f.Sub(f.Sub(f.Mul(f.Square(u), z1z2), vvv), f.Twice(r));
    return {f.Mul(v, a), f.Sub(f.Mul(u, f.Sub(r, a)), f.Mul(vvv, y1z2)), f.Mul(vvv, z1z2)};
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::DoubleEdwards(const Point& point, QelModStatus& status) const
{
    const Field f(field_, status);
    const Number a = f.Square(point.x);
    const Number b = f.Square(point.y);
    const Number c = f.Add(a, b);
    const Number d = f.Sub(a, b);
    const Number e = f.Sub(f.Square(f.Add(point.x, point.y)), c);
    return {f.Mul(c, d), f.Mul(e, f.Sub(c, f.Twice(f.Mul(parameters_.d, f.Square(point.z))))), f.Mul(d, e)};
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::AddEdwards(const Point& left, const Point& right, QelModStatus& status) const
{
    const Field f(field_, status);
    const Number a = f.Mul(left.z, right.z);
    const Number b = f.Mul(parameters_.d, f.Square(a));
    const Number c = f.Mul(left.x, right.x);
    const Number d = f.Mul(left.y, right.y);
    const Number e = f.Mul(c, d);
    const Number h = f.Sub(c, d);
    // Equal points need no branch, as the formula then agrees with doubling. For a point and its
    // negative `i` is zero, and with it Y and Z.
    const Number i = f.Sub(f.Mul(f.Add(left.x, left.y), f.Add(right.x, right.y)), f.Add(c, d));
    return {f.Mul(f.Add(e, b), h), f.Mul(f.Sub(e, b), i), f.Mul(f.Mul(a, h), i)};
}

template <std::size_t N>
QelEcTable<N> QelGostCurve<N>::BuildTable(const Point& point, QelModStatus& status) const
{
    // Entry i is 2^(N·i) times the point, the weight of digit i in Recode.
    Table table{point};
    for (std::size_t i = 1; i < table.size(); ++i)
    {
        table[i] = table[i - 1];
        for (std::size_t bit = 0; bit < N; ++bit)
            table[i] = Double(table[i], status);
    }
    return table;
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::Multiply(const Point& point, const Number& scalar, QelModStatus& status) const
{
    // Doubles and adds from the top bit down, but takes each run of bits that ends with a one in a single addition.
    constexpr std::size_t kWindowBits = 4;
    // Holds 1, 3, 5 up to 15 times the point; a window that ends with a one is odd, so window / 2
    // is its index.
    std::array<Point, 1 << (kWindowBits - 1)> oddMultiples{point};
    const Point twice = Double(point, status);
    for (std::size_t i = 1; i < oddMultiples.size(); ++i)
        oddMultiples[i] = Add(oddMultiples[i - 1], twice, status);

    Point result;
    for (std::size_t end = N * kLimbBits; end != 0;)
    {
        std::size_t first = end - 1;
        if (QelBnBits(scalar, first, 1) != 0)
        {
            // For the scalar 88, binary 1011000, the window takes 1011 and adds 11 times the
            // point, then three zero bits double that to 88. The minimum keeps the window from
            // reaching below bit 0, and the loop stops at the latest at the one bit on top.
            first = end - std::min(end, kWindowBits);
            while (QelBnBits(scalar, first, 1) == 0)
                ++first;
        }
        unsigned window = 0;
        for (; end != first; result = Double(result, status))
            window = 2 * window + QelBnBits(scalar, --end, 1);
        if (window != 0)
            result = Add(result, oddMultiples[window / 2], status);
    }
    return result;
}

template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::Multiply(const Table& table, const Number& scalar, QelModStatus& status) const
{
    Digits digits = Recode(scalar);
    if (N <= kLongestUnsplitDigit)
        return SumBuckets(table, digits, status);

    Digits highDigits{};
    for (std::size_t i = 0; i < digits.size(); ++i)
    {
        // Both operators round toward zero, so the parts share the sign of the digit: -77 gives -9
        // and -5, and -9·8 - 5 is -77. The quotient must be taken before the digit is overwritten.
        highDigits[i] = digits[i] / (1 << kLowDigitBits);
        digits[i] %= 1 << kLowDigitBits;
    }
    Point result = SumBuckets(table, highDigits, status);
    for (unsigned bit = 0; bit < kLowDigitBits; ++bit)
        result = Double(result, status);
    return Add(result, SumBuckets(table, digits, status), status);
}

/// An entry of weight w joins the running sum w rounds before the end, and so enters the result w times.
template <std::size_t N>
QelEcPoint<N> QelGostCurve<N>::SumBuckets(const Table& table, const Digits& weights, QelModStatus& status) const
{
    const auto [lowest, highest] = std::minmax_element(weights.begin(), weights.end());
    Point result;
    Point running;
    // With weights 3 for A and 1 for B, `result` goes A, 2A, 3A + B. Starting at the largest
    // magnitude present skips empty rounds, and if all weights are zero the result stays at
    // infinity.
    for (int weight = std::max(-*lowest, *highest); weight > 0; --weight)
    {
        for (std::size_t i = 0; i < table.size(); ++i)
        {
            if (std::abs(weights[i]) == weight)
                running = Add(running, weights[i] > 0 ? table[i] : Negate(table[i], status), status);
        }
        result = Add(result, running, status);
    }
    return result;
}

// The member templates are defined in this source file, so other sources can link only against the
// sizes instantiated here.
template class QelGostCurve<4>;
template class QelGostCurve<8>;

} // namespace crypto::qel
