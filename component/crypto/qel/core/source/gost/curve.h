// The group of points of a GOST R 34.10 parameter set.
#pragma once

#include "modulus.h"

#include <array>

namespace crypto::qel {

enum class QelCurveModel
{
    Weierstrass = 1, ///< y² = x³ + ax + b, where (X : Y : Z) stands for (X/Z, Y/Z).
    Edwards = 2,     ///< u² + v² = 1 + du²v², where (X : Y : Z) stands for (Z/X, Z/Y).
};

template <std::size_t N>
struct QelGostCurveParameters
{
    QelCurveModel model;
    QelReduction reduction;
    QelBn<N> p, q;
    QelBn<N> a, b;    ///< Only for the Weierstrass model.
    QelBn<N> x, y;    ///< The base point, in Weierstrass coordinates for both models.
    QelBn<N> d, s, t; ///< Only for the Edwards model; s and t convert between the two (RFC 7836 §5.2).
};

/// Projective coordinates in the model of the curve. Z is zero for the point at infinity.
template <std::size_t N>
struct QelEcPoint
{
    QelBn<N> x, y, z;

    bool AtInfinity() const { return QelBnIsZero(z); }
};

/// A scalar is written as this many signed digits of N bits each, the last one for the carry.
inline constexpr std::size_t kQelEcDigitCount = 65;

/// Entry i is 2^(N·i) times the point.
template <std::size_t N>
using QelEcTable = std::array<QelEcPoint<N>, kQelEcDigitCount>;

/// Exists for 4 and 8 limbs.
template <std::size_t N>
class QelGostCurve
{
public:
    using Number = QelBn<N>;
    using Point = QelEcPoint<N>;
    using Table = QelEcTable<N>;

    explicit QelGostCurve(const QelGostCurveParameters<N>& parameters);

    const QelModulus<N>& Order() const { return order_; }
    const Table& BaseTable() const { return baseTable_; }
    /// False when the parameters give no base point, or its table could not be computed.
    bool IsValid() const { return valid_; }

    /// From Weierstrass coordinates; nothing when they are no point of the curve that the model can hold.
    std::optional<Point> LoadPoint(const Number& x, const Number& y) const;
    /// False for the point at infinity and for coordinates that are not reduced.
    bool IsOnCurve(const Point& point) const;
    /// The Weierstrass x; nothing for the point at infinity or one off the curve.
    std::optional<Number> ToAffineX(const Point& point) const;

    // A step of the field's arithmetic that fails reports to `status`, and the result is then of no use.
    Point Negate(Point point, QelModStatus& status) const;
    Point Double(const Point& point, QelModStatus& status) const;
    Point Add(const Point& left, const Point& right, QelModStatus& status) const;

    Table BuildTable(const Point& point, QelModStatus& status) const;
    Point Multiply(const Point& point, const Number& scalar, QelModStatus& status) const;
    /// Needs additions only, but for three doublings with the longer digits.
    Point Multiply(const Table& table, const Number& scalar, QelModStatus& status) const;

private:
    using Field = QelModOps<N>;

    bool IsEdwards() const { return parameters_.model == QelCurveModel::Edwards; }
    bool IsOnCurve(const Point& point, QelModStatus& status) const;
    Point DoubleWeierstrass(const Point& point, QelModStatus& status) const;
    Point DoubleEdwards(const Point& point, QelModStatus& status) const;
    Point AddWeierstrass(const Point& left, const Point& right, QelModStatus& status) const;
    Point AddEdwards(const Point& left, const Point& right, QelModStatus& status) const;
    /// The sum of the entries, each times its weight.
    Point SumBuckets(const Table& table, const std::array<int, kQelEcDigitCount>& weights, QelModStatus& status) const;

    const QelGostCurveParameters<N>& parameters_;
    QelModulus<N> field_;
    QelModulus<N> order_;
    Table baseTable_;
    bool valid_ = false;
};

} // namespace crypto::qel
