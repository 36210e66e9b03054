// The context-specific tags of the fields of a PKCS #7 / CMS SignedData and SignerInfo (RFC 5652 §5.1, §5.3), which
// the parser, the timestamp reader and the check of a file that is only a signature read alike.
#pragma once

#include <cstdint>

namespace crypto::crypto_provider {

/// SignedData: certificates [0] IMPLICIT, crls [1] IMPLICIT.
inline constexpr std::uint32_t kCertificatesTag = 0;
inline constexpr std::uint32_t kCrlsTag = 1;
/// SignerInfo: signedAttrs [0] IMPLICIT, unsignedAttrs [1] IMPLICIT (PKCS #7's authenticated and unauthenticated
/// attributes).
inline constexpr std::uint32_t kSignedAttributesTag = 0;
inline constexpr std::uint32_t kUnsignedAttributesTag = 1;

} // namespace crypto::crypto_provider
