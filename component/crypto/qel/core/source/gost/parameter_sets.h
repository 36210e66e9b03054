// The seven parameter sets of GOST R 34.10 (RFC 4357 §11.4, RFC 7836 appendix A).
#pragma once

#include "curve.h"

namespace crypto::qel {

// Each entry describes a curve as data: the prime p, the order q of the base point (x, y), and the
// coefficients of its model. The hex strings become numbers at compile time, so leading zeros may
// be left out, as in b. GetCurve takes these objects as template arguments by reference, which
// needs static storage, and inline keeps each a single object across the program. Here p is 2^256
// - 0x269, so a reduction can replace 2^256 by 0x269, and a is p - 3.
inline constexpr QelGostCurveParameters<4> kCryptoProA = {
    .model = QelCurveModel::Weierstrass,
    .reduction = QelReduction::BelowPower,
    .p = QelBnFromHex<4>("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffd97"),
    .q = QelBnFromHex<4>("ffffffffffffffffffffffffffffffff6c611070995ad10045841b09b761b893"),
    .a = QelBnFromHex<4>("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffd94"),
    .b = QelBnFromHex<4>("a6"),
    .x = QelBnFromHex<4>("1"),
    .y = QelBnFromHex<4>("8d91e471e0989cda27df505a453f2b7635294f2ddf23e3b122acc99c9e9f1e14"),
};

// p is 2^255 + 0xc99, just above half of the 256-bit range, so 2^255 counts as -0xc99 modulo p.
// Unlike in kCryptoProA, q is larger than p, so an x coordinate is already below q. a is again p -
// 3, and x = 1 gives y² = 1 + a + b = b - 2.
inline constexpr QelGostCurveParameters<4> kCryptoProB = {
    .model = QelCurveModel::Weierstrass,
    .reduction = QelReduction::AboveHalfPower,
    .p = QelBnFromHex<4>("8000000000000000000000000000000000000000000000000000000000000c99"),
    .q = QelBnFromHex<4>("800000000000000000000000000000015f700cfff1a624e5e497161bcc8a198f"),
    .a = QelBnFromHex<4>("8000000000000000000000000000000000000000000000000000000000000c96"),
    .b = QelBnFromHex<4>("3e1af419a269a5f866a7d3c25c3df80ae979259373ff2b182f49d4ce7e1bbc8b"),
    .x = QelBnFromHex<4>("1"),
    .y = QelBnFromHex<4>("3fa8124359f96680b83d1c3eb2c070e5c545c9858d03ecfb744bf8d717717efc"),
};

// p is not close to a power of two, so neither short cut applies and the reduction divides. The
// base point has x = 0, where y² = x³ + ax + b leaves y² = 0x805a modulo p. A zero x is therefore
// a real coordinate and must not be taken for a missing one.
inline constexpr QelGostCurveParameters<4> kCryptoProC = {
    .model = QelCurveModel::Weierstrass,
    .reduction = QelReduction::Division,
    .p = QelBnFromHex<4>("9b9f605f5a858107ab1ec85e6b41c8aacf846e86789051d37998f7b9022d759b"),
    .q = QelBnFromHex<4>("9b9f605f5a858107ab1ec85e6b41c8aa582ca3511eddfb74f02f3a6598980bb9"),
    .a = QelBnFromHex<4>("9b9f605f5a858107ab1ec85e6b41c8aacf846e86789051d37998f7b9022d7598"),
    .b = QelBnFromHex<4>("805a"),
    .x = QelBnFromHex<4>("0"),
    .y = QelBnFromHex<4>("41ece55743711a8c3cbf3783cd08c0ee4d4dc440d4641a8f366e550dfdb3bb67"),
};

// The p of kCryptoProA with a curve in Edwards form: d replaces a and b, which keep their
// defaults. x and y are still Weierstrass coordinates, and s and t belong to the map between the
// two forms. Both follow from d modulo p, as 4s = 1 - d and 6t = 1 + d: t ends in 4aaa, six times
// that ends in bffc, and d ends in bffb.
inline constexpr QelGostCurveParameters<4> kTc26_256A = {
    .model = QelCurveModel::Edwards,
    .reduction = QelReduction::BelowPower,
    .p = QelBnFromHex<4>("fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffd97"),
    .q = QelBnFromHex<4>("400000000000000000000000000000000fd8cddfc87b6635c115af556c360c67"),
    .x = QelBnFromHex<4>("91e38443a5e82c0d880923425712b2bb658b9196932e02c78b2582fe742daa28"),
    .y = QelBnFromHex<4>("32879423ab1a0375895786c4bb46e9565fde0b5344766740af268adb32322e5c"),
    .d = QelBnFromHex<4>("605f6b7c183fa81578bc39cfad518132b9df62897009af7e522c32d6dc7bffb"),
    .s = QelBnFromHex<4>("7e7e82520f9f015faa1d0f18c14ab9fb35188275da3fd94206b74f34a48e0ecd"),
    .t = QelBnFromHex<4>("100fe73f595ff158e974b44d478d9588744fe5c192ac47ea63075dce7a14aaa"),
};

// Eight words hold 128 hex digits, written as two adjacent literals that join into one string. p
// is 2^512 - 0x239 and a is p - 3, so x = 3 gives y² = 27 - 9 + b = b + 18.
inline constexpr QelGostCurveParameters<8> kTc26_512A = {
    .model = QelCurveModel::Weierstrass,
    .reduction = QelReduction::BelowPower,
    .p = QelBnFromHex<8>("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                         "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffdc7"),
    .q = QelBnFromHex<8>("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                         "27e69532f48d89116ff22b8d4e0560609b4b38abfad2b85dcacdb1411f10b275"),
    .a = QelBnFromHex<8>("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                         "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffdc4"),
    .b = QelBnFromHex<8>("e8c2505dedfc86ddc1bd0b2b6667f1da34b82574761cb0e879bd081cfd0b6265"
                         "ee3cb090f30d27614cb4574010da90dd862ef9d4ebee4761503190785a71c760"),
    .x = QelBnFromHex<8>("3"),
    .y = QelBnFromHex<8>("7503cfe87a836ae3a61b8816e25450e6ce5e1c93acf1abc1778064fdcbefa921"
                         "df1626be4fd036e93d75e6a50e3a41e98028fe5fc235f5b889a589cb5215f2a4"),
};

// p is 2^511 + 0x6f, so 2^511 counts as -0x6f modulo p. The zeros that open a second literal are
// digits of the number: without them the leading 8 would move down to a lower place. As in
// kCryptoProB, q is above p.
inline constexpr QelGostCurveParameters<8> kTc26_512B = {
    .model = QelCurveModel::Weierstrass,
    .reduction = QelReduction::AboveHalfPower,
    .p = QelBnFromHex<8>("8000000000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000000000000000000000000000000000000000000000006f"),
    .q = QelBnFromHex<8>("8000000000000000000000000000000000000000000000000000000000000001"
                         "49a1ec142565a545acfdb77bd9d40cfa8b996712101bea0ec6346c54374f25bd"),
    .a = QelBnFromHex<8>("8000000000000000000000000000000000000000000000000000000000000000"
                         "000000000000000000000000000000000000000000000000000000000000006c"),
    .b = QelBnFromHex<8>("687d1b459dc841457e3e06cf6f5e2517b97c7d614af138bcbf85dc806c4b289f"
                         "3e965d2db1416d217f8b276fad1ab69c50f78bee1fa3106efb8ccbc7c5140116"),
    .x = QelBnFromHex<8>("2"),
    .y = QelBnFromHex<8>("1a8f7eda389b094c2c071e3647a8940f3c123b697578c213be6dd9e6c8ec7335"
                         "dcb228fd1edf4a39152cbcaaf8c0398828041055f94ceeec7e21340780fe41bd"),
};

// The p of kTc26_512A in Edwards form. s and t must be computed again if d changes: 4 × 621e ends
// in 8878, as does p + 1 - d, from fdc8 - 7550. q is about p / 4, so an x coordinate can exceed q
// several times over and has to be reduced before it is compared with r.
inline constexpr QelGostCurveParameters<8> kTc26_512C = {
    .model = QelCurveModel::Edwards,
    .reduction = QelReduction::BelowPower,
    .p = QelBnFromHex<8>("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                         "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffdc7"),
    .q = QelBnFromHex<8>("3fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
                         "c98cdba46506ab004c33a9ff5147502cc8eda9e7a769a12694623cef47f023ed"),
    .x = QelBnFromHex<8>("e2e31edfc23de7bdebe241ce593ef5de2295b7a9cbaef021d385f7074cea043a"
                         "a27272a7ae602bf2a7b9033db9ed3610c6fb85487eae97aac5bc7928c1950148"),
    .y = QelBnFromHex<8>("f5ce40d95b5eb899abbccff5911cb8577939804d6527378b8c108c3d2090ff9b"
                         "e18e2d33e3021ed2ef32d85822423b6304f726aa854bae07d0396e9a9addc40f"),
    .d = QelBnFromHex<8>("9e4f5d8c017d8d9f13a5cf3cdf5bfe4dab402d54198e31ebde28a0621050439c"
                         "a6b39e0a515c06b304e2ce43e79e369e91a0cfc2bc2a22b4ca302dbb33ee7550"),
    .s = QelBnFromHex<8>("186c289cffa09c983b168c30c829006c952ff4aaf99c73850875d7e77bebef18"
                         "d653187d6ba8fe533ec74c6f061872585b97cc0f50f57752cd73f4913304621e"),
    .t = QelBnFromHex<8>("9a628f975594ecefd89ba28a2539ffb79c8ab238aeed0851fa5c1abb02b80b44"
                         "c6734501b83a011dd625cd0b5145091a6d9acd4b1f5c5b1e21b2b249ddfd1271"),
};

} // namespace crypto::qel
