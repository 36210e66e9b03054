/*
 * Checks GOST R 34.10 signatures against one stored public key. WithCurve turns the run-time
 * parameter set into a curve object of fixed size and hands it to a generic callable, so the key
 * handling and the verification are written once for both sizes. SetPublicKey or Import fills key_
 * and, if the context has one, keyTable_; Verify only reads them. A context whose key was never
 * set or was wiped holds the point at infinity, which Verify refuses as Invalid.
 */
#include "verify_context.h"

#include "parameter_sets.h"

#include <cstring>

namespace crypto::qel {
namespace {

using enum QelGostParameterSet;

/// In an exported record the 512-bit sets count on from here.
constexpr std::uint32_t kFirstLongSetNumber = 100;

/// The table of the base point is derived when a set is first used.
template <const auto& Parameters>
const auto& GetCurve()
{
    // Each set instantiates its own function and so its own static, which is built once even if
    // several threads arrive together.
    static const QelGostCurve curve(Parameters);
    return curve;
}

// The callable is instantiated for 4 and for 8 words and must return a QelGostStatus for both. A
// set outside the list, Unknown included, gives Invalid without a call.
template <class Work>
QelGostStatus WithCurve(QelGostParameterSet parameterSet, Work work)
{
    switch (parameterSet)
    {
    case CryptoProA:
        return work(GetCurve<kCryptoProA>());
    case CryptoProB:
        return work(GetCurve<kCryptoProB>());
    case CryptoProC:
        return work(GetCurve<kCryptoProC>());
    case Tc26_256A:
        return work(GetCurve<kTc26_256A>());
    case Tc26_512A:
        return work(GetCurve<kTc26_512A>());
    case Tc26_512B:
        return work(GetCurve<kTc26_512B>());
    case Tc26_512C:
        return work(GetCurve<kTc26_512C>());
    default:
        return QelGostStatus::Invalid;
    }
}

// Copying avoids any demand on the alignment of the bytes. The caller makes sure that sizeof(T)
// bytes are there, and they are taken in the byte order of the machine.
template <class T>
T Load(const std::uint8_t* bytes)
{
    T value;
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(value));
    return value;
}

template <class T>
void Store(std::uint8_t* bytes, const T& value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

// Tc26_512A becomes 100 and later sets keep their distance from it. This and PointSizeOf rely on
// the 256-bit sets coming before Tc26_512A in the enumeration.
std::uint32_t RecordNumberOf(QelGostParameterSet parameterSet)
{
    const auto number = static_cast<std::uint32_t>(parameterSet);
    return parameterSet < Tc26_512A ? number : number - static_cast<std::uint32_t>(Tc26_512A) + kFirstLongSetNumber;
}

// Searches through RecordNumberOf, so the two directions cannot disagree. A new set must join this
// list, or its records are not recognised.
QelGostParameterSet ParameterSetOf(std::uint32_t recordNumber)
{
    for (const QelGostParameterSet set :
         {CryptoProA, CryptoProB, CryptoProC, Tc26_256A, Tc26_512A, Tc26_512B, Tc26_512C})
    {
        if (RecordNumberOf(set) == recordNumber)
            return set;
    }
    return Unknown;
}

std::size_t PointSizeOf(QelGostParameterSet parameterSet)
{
    return parameterSet < Tc26_512A ? sizeof(QelEcPoint<4>) : sizeof(QelEcPoint<8>);
}

/// RFC 7091 §6.2.
template <std::size_t N>
QelGostStatus VerifyOnCurve(const QelGostCurve<N>& curve, const std::uint8_t* keyBytes, ByteSpan keyTable,
                            ByteSpan hash, ByteSpan signature)
{
    using Number = QelBn<N>;
    const auto key = Load<QelEcPoint<N>>(keyBytes);
    // The sizes are settled here, before the loads below read from the hash and the signature.
    if (key.AtInfinity() || hash.size() != sizeof(Number) || signature.size() != 2 * sizeof(Number))
        return QelGostStatus::Invalid;

    QelModStatus status;
    const QelModOps<N> q(curve.Order(), status);
    const auto r = Load<Number>(signature.data());
    const auto s = Load<Number>(signature.offset(sizeof(Number)));
    if (QelBnIsZero(r) || QelBnIsZero(s) || r >= q.Value() || s >= q.Value())
        return QelGostStatus::Mismatch;

    // A hash that is a multiple of q counts as 1.
    const Number v = q.Inverse(Load<Number>(hash.data())).value_or(Number{{1}});
    // With s = rd + ke and v = 1/e, z1 + z2·d = (s - rd)/e = k, so the sum below is the signer's
    // point kP. For q = 11, d = 3, k = 5, e = 2 and r = 6: s = 28 mod 11 = 6, v = 6, z1 = 3, z2 =
    // 8, and 3 + 8·3 = 27 mod 11 = 5.
    const Number z1 = q.Mul(s, v);
    const Number z2 = q.Negate(q.Mul(r, v));
    const QelEcPoint<N> keyMultiple = keyTable.empty()
                                          ? curve.Multiply(key, z2, status)
                                          : curve.Multiply(Load<QelEcTable<N>>(keyTable.data()), z2, status);
    const std::optional<Number> x =
        curve.ToAffineX(curve.Add(curve.Multiply(curve.BaseTable(), z1, status), keyMultiple, status));
    if (!x)
        return QelGostStatus::Invalid;
    // x is a number modulo p while r is one modulo q, so they compare only after this step.
    const Number reduced = q.Reduce(*x);
    // A step that failed leaves numbers that prove nothing, whatever they compare to.
    if (!status.Ok() || !curve.IsValid())
        return QelGostStatus::Invalid;
    return reduced == r ? QelGostStatus::Ok : QelGostStatus::Mismatch;
}

} // namespace

// The table gets room for 512-bit points whatever the set, so SetPublicKey has nothing to
// allocate. Whether keyTable_ is empty is also what marks the kind of the context.
QelGostVerifyContext::QelGostVerifyContext(QelGostParameterSet parameterSet, bool withKeyTable)
    : parameterSet_(parameterSet), keyTable_(withKeyTable ? kKeyTableSize : 0)
{}

QelGostStatus QelGostVerifyContext::SetPublicKey(ByteSpan key) noexcept
{
    // Wiping first means that every early return below leaves no key, not the previous one.
    WipeKey();
    return WithCurve(parameterSet_, [&]<std::size_t N>(const QelGostCurve<N>& curve) {
        using Number = QelBn<N>;
        if (key.size() != 2 * sizeof(Number))
            return QelGostStatus::Invalid;
        const auto point = curve.LoadPoint(Load<Number>(key.data()), Load<Number>(key.offset(sizeof(Number))));
        if (!point)
            return QelGostStatus::Invalid;

        if (!keyTable_.empty())
        {
            QelModStatus status;
            const QelEcTable<N> table = curve.BuildTable(*point, status);
            if (!status.Ok())
                return QelGostStatus::Invalid;
            Store(keyTable_.data(), table);
        }
        // Stored last, so a table that could not be built leaves key_ at infinity.
        Store(key_, *point);
        return QelGostStatus::Ok;
    });
}

// The table is zeroed but keeps its size, so the context stays of the same kind and can take
// another key.
void QelGostVerifyContext::WipeKey() noexcept
{
    std::fill(std::begin(key_), std::end(key_), 0);
    std::fill(keyTable_.begin(), keyTable_.end(), 0);
}

QelGostStatus QelGostVerifyContext::Verify(ByteSpan hash, ByteSpan signature) const noexcept
{
    return WithCurve(parameterSet_,
                     [&](const auto& curve) { return VerifyOnCurve(curve, key_, keyTable_, hash, signature); });
}

QelBytes QelGostVerifyContext::Export() const
{
    QelBytes record;
    vyr::AppendLe<std::uint32_t>(record, keyTable_.empty() ? kPlainKind : kKeyTableKind);
    vyr::AppendLe<std::uint32_t>(record, RecordNumberOf(parameterSet_));
    record.insert(record.end(), key_, key_ + PointSizeOf(parameterSet_));
    record.insert(record.end(), keyTable_.begin(), keyTable_.end());
    return record;
}

std::optional<QelGostVerifyContext> QelGostVerifyContext::Import(ByteSpan record)
{
    std::uint32_t kind = 0;
    std::uint32_t number = 0;
    if (!asn1::der::ByteSpanGetU32LE(record, kind) || !asn1::der::ByteSpanGetU32LE(record, number) ||
        (kind != kPlainKind && kind != kKeyTableKind))
        return std::nullopt;

    QelGostVerifyContext context(ParameterSetOf(number), kind == kKeyTableKind);
    // The fields before this were taken off the front of the record, so what remains must be
    // exactly the table: nothing for a plain context. Short records and trailing bytes both fail.
    if (!asn1::der::ByteSpanCopyBytes(record, context.key_, PointSizeOf(context.parameterSet_)) ||
        record.size() != context.keyTable_.size())
        return std::nullopt;
    std::copy(record.begin(), record.end(), context.keyTable_.begin());

    // The point comes from outside and must satisfy the curve equation. An unknown set number also
    // ends here, as WithCurve answers Invalid.
    const QelGostStatus status = WithCurve(context.parameterSet_, [&]<std::size_t N>(const QelGostCurve<N>& curve) {
        return curve.IsOnCurve(Load<QelEcPoint<N>>(context.key_)) ? QelGostStatus::Ok : QelGostStatus::Invalid;
    });
    return status == QelGostStatus::Ok ? std::optional(std::move(context)) : std::nullopt;
}

} // namespace crypto::qel
