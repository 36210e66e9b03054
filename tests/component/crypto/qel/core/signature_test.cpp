/*
 * Checks signature verification with GOST keys, from the public call down to the limb arithmetic
 * under it. Recorded vectors must verify and then fail once a bit or a length is changed, while
 * hand-built values probe cases that an honest signer does not produce. Curve, field and division
 * results are held against each other, fixed answers or OpenSSL. Many curve and field calls
 * collect failures in a QelModStatus, so a test can chain operations and look at the status once
 * at the end.
 */
#include "core_test.h"

#include "gost/parameter_sets.h"
#include "gost/verify_context.h"

#include <openssl/bn.h>

#include <fstream>
#include <random>

namespace crypto::qel {
namespace {

struct Vector
{
    QelGostParameterSet set;
    test::Bytes key;
    test::Bytes digest;
    test::Bytes signature; ///< r ‖ s, little-endian.

    QelResult Verify() const { return QelGostVerifySignature(set, signature, digest, key); }
};

// Each record is four tokens: the number of the parameter set, then key, digest and signature in
// hex. The signature is reversed as a whole, which turns big-endian s ‖ r into little-endian r ‖
// s: with halves of two bytes, 01 02 | 03 04 becomes 04 03 | 02 01.
std::vector<Vector> ReadVectors()
{
    std::vector<Vector> vectors;
    std::ifstream lines(FixturePath("signatures.txt"));
    int set = 0;
    for (std::string key, digest, signature; lines >> set >> key >> digest >> signature;)
    {
        const test::Bytes value = test::FromHex(signature);
        vectors.push_back({static_cast<QelGostParameterSet>(set),
                           test::FromHex(key),
                           test::FromHex(digest),
                           {value.rbegin(), value.rend()}});
    }
    // Reading stops at the first token that does not parse, and a missing file gives none, so
    // without this count the callers could loop over nothing and pass.
    EXPECT_EQ(vectors.size(), 21U);
    return vectors;
}

// The limb count N is part of the parameters' type, so they are handed one by one to a generic
// callable instead of being kept in an array.
template <class Check>
void ForEachParameterSet(Check check)
{
    check(QelGostParameterSet::CryptoProA, kCryptoProA);
    check(QelGostParameterSet::CryptoProB, kCryptoProB);
    check(QelGostParameterSet::CryptoProC, kCryptoProC);
    check(QelGostParameterSet::Tc26_256A, kTc26_256A);
    check(QelGostParameterSet::Tc26_512A, kTc26_512A);
    check(QelGostParameterSet::Tc26_512B, kTc26_512B);
    check(QelGostParameterSet::Tc26_512C, kTc26_512C);
}

// Half 0 is r or x and half 1 is s or y: with N = 4 a number takes 32 bytes, so half 1 starts at
// byte 32. The buffer must already be long enough, because nothing is resized here.
template <std::size_t N>
void Put(test::Bytes& bytes, std::size_t half, const QelBn<N>& number)
{
    std::memcpy(bytes.data() + half * sizeof(number), &number, sizeof(number));
}

/// Most limbs are extreme, since that is where carries and quotient estimates go wrong.
template <std::size_t N>
QelBn<N> AwkwardNumber(std::mt19937_64& random)
{
    QelBn<N> number;
    for (Limb& limb : number.limbs)
    {
        // All ones is listed twice to be drawn more often. The last choice shifts by 0 to 63 bits,
        // never by the full width, which would be undefined.
        const Limb choices[] = {0, 1, ~Limb{0}, ~Limb{0}, Limb{1} << 63, random(), random() >> random() % 64};
        limb = choices[random() % std::size(choices)];
    }
    return number;
}

using Reference = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

template <std::size_t N>
Reference ToReference(const QelBn<N>& number)
{
    return {BN_lebin2bn(reinterpret_cast<const unsigned char*>(number.limbs), sizeof(number), nullptr), BN_free};
}

template <std::size_t N>
bool Equals(const QelBn<N>& number, const Reference& reference)
{
    return BN_cmp(ToReference(number).get(), reference.get()) == 0;
}

TEST(QelSignatureTest, SignaturesOfTheEngineVerifyUntilABitFlips)
{
    for (const Vector& vector : ReadVectors())
    {
        SCOPED_TRACE(static_cast<int>(vector.set));
        EXPECT_EQ(vector.Verify(), qelOk);

        const auto changed = [&](auto change) {
            Vector copy = vector;
            change(copy);
            return copy.Verify();
        };
        EXPECT_EQ(changed([](Vector& v) { v.digest[3] ^= 1; }), qelErrInvalidSignature);
        EXPECT_EQ(changed([](Vector& v) { v.signature[0] ^= 1; }), qelErrInvalidSignature);
        // Each half of the signature is as long as the digest, so this index is the first byte of
        // s.
        EXPECT_EQ(changed([](Vector& v) { v.signature[v.digest.size()] ^= 1; }), qelErrInvalidSignature);
        EXPECT_EQ(changed([](Vector& v) { v.digest.push_back(0); }), qelErrInvalidSignature);
        EXPECT_EQ(changed([](Vector& v) { v.signature.pop_back(); }), qelErrInvalidSignature);
        // A changed bit in x moves the point off the curve. An unusable key has its own code,
        // distinct from that of a signature that does not match.
        EXPECT_EQ(changed([](Vector& v) { v.key[0] ^= 1; }), qelErrCryptoLib);
        EXPECT_EQ(changed([](Vector& v) { v.key.pop_back(); }), qelErrCryptoLib);
        EXPECT_EQ(changed([](Vector& v) { v.set = QelGostParameterSet{8}; }), qelErrInvalidArgument);
    }
}

TEST(QelSignatureTest, DegenerateSignaturesAreRefused)
{
    const std::vector<Vector> vectors = ReadVectors();
    ForEachParameterSet([&]<std::size_t N>(QelGostParameterSet set, const QelGostCurveParameters<N>& parameters) {
        SCOPED_TRACE(static_cast<int>(set));
        // The fixture needs a vector for each of the seven sets, since the iterator is
        // dereferenced at once.
        const Vector& good =
            *std::find_if(vectors.begin(), vectors.end(), [&](const Vector& v) { return v.set == set; });
        for (const std::size_t half : {0, 1})
        {
            // Adding q keeps the residue, so a verifier that reduced r or s without checking its
            // range would accept this value. Where the sum does not fit N limbs the carry is lost,
            // and what remains is a wrong number that must fail too.
            QelBn<N> congruent;
            std::memcpy(congruent.limbs, good.signature.data() + half * sizeof(congruent), sizeof(congruent));
            QelBnAdd(congruent, parameters.q);
            for (const QelBn<N>& value : {QelBn<N>(), parameters.q, congruent})
            {
                Vector bad = good;
                Put(bad.signature, half, value);
                EXPECT_EQ(bad.Verify(), qelErrInvalidSignature);
            }
        }

        // The key is the base point, so s = r makes the sum the point at infinity.
        Vector weak = good;
        Put(weak.key, 0, parameters.x);
        Put(weak.key, 1, parameters.y);
        // The check computes (s·P - r·Q) / e. With Q = P that is (s - r) / e times P, and equal
        // halves make the factor zero.
        std::copy_n(weak.signature.begin(), weak.digest.size(), weak.signature.begin() + sizeof(QelBn<N>));
        EXPECT_EQ(weak.Verify(), qelErrInvalidSignature);

        // A true signature of that key, with k = 2, must not pass where no key was set.
        const QelGostCurve<N> curve(parameters);
        QelModStatus status;
        const QelModOps<N> q(curve.Order(), status);
        const QelBn<N> r = q.Reduce(*curve.ToAffineX(curve.Double(curve.BaseTable()[0], status)));
        Put(weak.digest, 0, QelBn<N>{{1}});
        Put(weak.signature, 0, r);
        // Signing gives s = r·d + k·e. Here d is 1 because the public key is the base point, e is
        // 1 and k is 2, so s = r + 2.
        Put(weak.signature, 1, q.Add(r, {{2}}));
        ASSERT_TRUE(status.Ok());
        EXPECT_EQ(weak.Verify(), qelOk);
        EXPECT_EQ(QelGostVerifyContext(set).Verify(weak.digest, weak.signature), QelGostStatus::Invalid);
    });
}

TEST(QelSignatureTest, APreparedKeySurvivesExportAndImport)
{
    for (const Vector& vector : ReadVectors())
    {
        for (const bool withKeyTable : {false, true})
        {
            QelGostVerifyContext context(vector.set, withKeyTable);
            ASSERT_EQ(context.SetPublicKey(vector.key), QelGostStatus::Ok);
            QelBytes record = context.Export();
            const std::optional<QelGostVerifyContext> imported = QelGostVerifyContext::Import(record);
            ASSERT_TRUE(imported);
            EXPECT_EQ(imported->GetParameterSet(), vector.set);
            EXPECT_EQ(imported->Verify(vector.digest, vector.signature), QelGostStatus::Ok);

            // A record that is one byte short or has one changed bit must yield nothing, not a
            // context with a wrong key.
            EXPECT_FALSE(QelGostVerifyContext::Import(ByteSpan(record).first(record.size() - 1)));
            record[8] ^= 1;
            EXPECT_FALSE(QelGostVerifyContext::Import(record));
            // A wiped context must act like one that never had a key, so even the good signature
            // is Invalid.
            context.WipeKey();
            EXPECT_EQ(context.Verify(vector.digest, vector.signature), QelGostStatus::Invalid);
        }
    }
}

TEST(QelSignatureTest, TheGroupLawHoldsAtItsEdges)
{
    ForEachParameterSet([]<std::size_t N>(QelGostParameterSet set, const QelGostCurveParameters<N>& parameters) {
        SCOPED_TRACE(static_cast<int>(set));
        const QelGostCurve<N> curve(parameters);
        ASSERT_TRUE(curve.IsValid());
        QelModStatus s;
        const QelEcPoint<N> base = curve.BaseTable()[0];
        EXPECT_TRUE(curve.ToAffineX(base) == parameters.x);
        // The chord through two equal points would have the slope 0 / 0, so Add has to handle this
        // case and agree with Double.
        EXPECT_TRUE(curve.ToAffineX(curve.Add(base, base, s)) == curve.ToAffineX(curve.Double(base, s)));
        EXPECT_TRUE(curve.Add(base, curve.Negate(base, s), s).AtInfinity());
        // The order times the base point is the point at infinity, so q must act like zero in both
        // forms of Multiply.
        for (const QelBn<N>& zero : {QelBn<N>(), parameters.q})
        {
            EXPECT_TRUE(curve.Multiply(base, zero, s).AtInfinity());
            EXPECT_TRUE(curve.Multiply(curve.BaseTable(), zero, s).AtInfinity());
        }
        // The first pattern is not below q, so scalars need not be reduced. The second makes each
        // hex digit 8, and the third alternates the bytes 0x80 and 0x7F, on both sides of the
        // middle where a signed window would turn negative and carry.
        for (const Limb pattern : {~Limb{0}, Limb{0x8888888888888888}, Limb{0x807F807F807F807F}})
        {
            QelBn<N> scalar;
            std::fill_n(scalar.limbs, N, pattern);
            const QelEcPoint<N> plain = curve.Multiply(base, scalar, s);
            EXPECT_TRUE(curve.IsOnCurve(plain));
            // Subtracting compares whole points. Comparing x alone would also accept the negative
            // of the right point, which has the same x.
            EXPECT_TRUE(
                curve.Add(curve.Multiply(curve.BaseTable(), scalar, s), curve.Negate(plain, s), s).AtInfinity());
        }
        EXPECT_TRUE(s.Ok());
    });
}

TEST(QelSignatureTest, TheArithmeticEqualsThatOfOpenSsl)
{
    std::mt19937_64 random(1);
    const std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> work(BN_CTX_new(), BN_CTX_free);
    const Reference expected(BN_new(), BN_free);
    const Reference expectedRemainder(BN_new(), BN_free);

    for (int round = 0; round < 20000; ++round)
    {
        const auto a = AwkwardNumber<8>(random);
        const auto b = AwkwardNumber<4>(random);
        QelBn<8> quotient;
        QelBn<4> remainder;
        // A zero divisor must be refused, and it does come up: a limb is zero about one time in
        // seven, so about one b in 2401 is zero, some eight in 20000 rounds.
        ASSERT_EQ(QelBnDivide(&quotient, &remainder, a, b), !QelBnIsZero(b));
        if (QelBnIsZero(b))
            continue;
        BN_div(expected.get(), expectedRemainder.get(), ToReference(a).get(), ToReference(b).get(), work.get());
        ASSERT_TRUE(Equals(quotient, expected) && Equals(remainder, expectedRemainder)) << round;
    }

    ForEachParameterSet([&]<std::size_t N>(QelGostParameterSet, const QelGostCurveParameters<N>& parameters) {
        const QelModulus<N> modulus(parameters.p, parameters.reduction);
        QelModStatus status;
        const QelModOps<N> field(modulus, status);
        const Reference p = ToReference(parameters.p);
        EXPECT_FALSE(field.Inverse(parameters.p));
        for (int round = 0; round < 1000; ++round)
        {
            const QelBn<N> a = field.Negate(field.Reduce(AwkwardNumber<N>(random)));
            const QelBn<N> b = field.Reduce(AwkwardNumber<N>(random));
            BN_mod_mul(expected.get(), ToReference(a).get(), ToReference(b).get(), p.get(), work.get());
            ASSERT_TRUE(Equals(field.Mul(a, b), expected));
            BN_mod_add(expected.get(), ToReference(a).get(), ToReference(b).get(), p.get(), work.get());
            ASSERT_TRUE(Equals(field.Add(a, b), expected));
            // Zero is tested first because its inverse is empty and must not be dereferenced.
            ASSERT_TRUE(QelBnIsZero(b) || field.Mul(*field.Inverse(b), b) == QelBn<N>{{1}});
        }
        EXPECT_TRUE(status.Ok());
    });
}

TEST(QelSignatureTest, ModularSumsAndDifferencesWrapAroundOnce)
{
    ForEachParameterSet([]<std::size_t N>(QelGostParameterSet set, const QelGostCurveParameters<N>& parameters) {
        SCOPED_TRACE(static_cast<int>(set));
        for (const QelBn<N>& m : {parameters.p, parameters.q})
        {
            QelBn<N> one{{1}};
            QelBn<N> below = m;
            QelBnSub(below, one);
            QelBn<N> belowTwice = below;
            QelBnSub(belowTwice, one);

            QelBn<N> r;
            // With a modulus of 7 the three steps are 6 + 6 = 12, which wraps to 5, 0 - 1, which
            // wraps to 6, and 6 + 1, which wraps to 0. The first is the largest sum of two reduced
            // operands.
            ASSERT_TRUE(QelModAdd(r, below, below, m));
            EXPECT_TRUE(r == belowTwice);
            ASSERT_TRUE(QelModSub(r, {}, one, m));
            EXPECT_TRUE(r == below);
            ASSERT_TRUE(QelModAdd(r, below, one, m));
            EXPECT_TRUE(QelBnIsZero(r));
        }
    });

    // Operands far above a small modulus need more corrections than a reduced sum or difference ever does.
    const QelBn<4> small{{7}};
    QelBn<4> top;
    std::fill_n(top.limbs, 4, ~Limb{0});
    QelBn<4> r;
    EXPECT_FALSE(QelModAdd(r, top, top, small));
    EXPECT_FALSE(QelModSub(r, {}, top, small));
}

TEST(QelSignatureTest, DivisionRefusesWhatItCannotAnswer)
{
    const QelBn<4> q = kCryptoProA.q;
    QelBn<8> allOnes;
    std::fill_n(allOnes.limbs, 8, ~Limb{0});

    // Quotient and remainder of 2^512 - 1 by q, as Python's integers give them.
    QelBn<8> quotient;
    QelBn<4> remainder;
    ASSERT_TRUE(QelBnDivide(&quotient, &remainder, allOnes, q));
    EXPECT_TRUE(quotient == QelBnFromHex<8>("100000000000000000000000000000000939eef8f66a52effba7be4f6489e476d"));
    EXPECT_TRUE(remainder == QelBnFromHex<4>("551fe9cb451179dbf74885d08a3714c6fb07f8222e76dd529ac2d7858e79a468"));
    // That quotient needs five limbs, and with a capacity of four it is refused; the remainder alone is still found.
    QelBn<4> shortQuotient;
    EXPECT_FALSE(QelBnDivide(&shortQuotient, &remainder, allOnes, q));
    QelBn<4> alone;
    // A null pointer gives the compiler no type from which to deduce the quotient's size, so the
    // size is named.
    ASSERT_TRUE(QelBnDivide<8>(nullptr, &alone, allOnes, q));
    EXPECT_TRUE(alone == remainder);

    // A dividend below the divisor is the remainder, and the quotient is left as it was.
    QelBn<8> untouched{{5, 6}};
    const QelBn<8> smaller{{1, 2, 3}};
    ASSERT_TRUE(QelBnDivide(&untouched, &remainder, smaller, q));
    EXPECT_TRUE(remainder == (QelBn<4>{{1, 2, 3}}));
    EXPECT_TRUE(untouched == (QelBn<8>{{5, 6}}));
    ASSERT_TRUE(QelBnDivide(&untouched, &remainder, QelBn<8>(), q));
    EXPECT_TRUE(QelBnIsZero(remainder));

    EXPECT_FALSE(QelBnDivide(&quotient, &remainder, allOnes, QelBn<4>()));
    // A divisor of one limb may leave a quotient as long as the dividend, which must have room for it.
    EXPECT_FALSE(QelBnDivide(&shortQuotient, &remainder, QelBn<8>{{10}}, QelBn<4>{{3}}));
    ASSERT_TRUE(QelBnDivide(&quotient, &remainder, QelBn<8>{{10}}, QelBn<4>{{3}}));
    EXPECT_TRUE(quotient == QelBn<8>{{3}} && remainder == QelBn<4>{{1}});

    const QelModulus<4> field(kCryptoProA.p, QelReduction{3});
    QelModStatus status;
    // This value of the reduction must be reported through the status, even though 2 · 3 = 6 is
    // already below p.
    field.Mul({{2}}, {{3}}, status);
    EXPECT_FALSE(status.Ok());
    EXPECT_FALSE(field.Inverse({}));
}

} // namespace
} // namespace crypto::qel
