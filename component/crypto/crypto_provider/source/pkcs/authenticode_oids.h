// The object identifiers of Authenticode, catalogues and timestamps that only the parser knows.
#pragma once

#include <crypto/asn1/der/oid_literal.h>

namespace crypto::crypto_provider {

inline constexpr auto& OidSpcIndirectDataContent = asn1::der::Oid<"1.3.6.1.4.1.311.2.1.4">;
inline constexpr auto& OidNestedSignature = asn1::der::Oid<"1.3.6.1.4.1.311.2.4.1">;
inline constexpr auto& OidCertTrustList = asn1::der::Oid<"1.3.6.1.4.1.311.10.1">;
inline constexpr auto& OidCatalogStoredSignature = asn1::der::Oid<"1.3.6.1.4.1.311.10.5.1">;
inline constexpr auto& OidCatalogList = asn1::der::Oid<"1.3.6.1.4.1.311.12.1.1">;
inline constexpr auto& OidTimeStampToken = asn1::der::Oid<"1.2.840.113549.1.9.16.2.14">;

} // namespace crypto::crypto_provider
