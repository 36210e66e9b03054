// What a qel certificate may be allowed to sign. Each name is a function that gives the contents octets of an OID.
#pragma once

#include <crypto/asn1/der/oid_literal.h>

namespace crypto::qel {

inline constexpr auto& QelCertificatePurposeFenwaPublic = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1">;
inline constexpr auto& QelCertificatePurposeCodeSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.1">;
inline constexpr auto& QelCertificatePurposeUpdateableBasesSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.2">;
inline constexpr auto& QelCertificatePurposeDalvSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.4">;
inline constexpr auto& QelCertificatePurposeProductUpdateIndexSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.5">;
inline constexpr auto& QelCertificatePurposeZulFeatureFlagsSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.6">;

inline constexpr auto& QelCertificatePurposeFenwaInternal = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.2">;
inline constexpr auto& QelCertificatePurposeMorwSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.2.1">;
inline constexpr auto& QelCertificatePurposeTestCertHolderSign = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.2.2">;

} // namespace crypto::qel
