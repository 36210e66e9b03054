// The codes of the qel component's own outcomes, for which the framework has none. They lie in its facility, 0x2333.
#pragma once

#include <vyr/result.h>

namespace crypto::qel {

inline constexpr vyr::result_t sQelSignatureNotFound = vyr::MakeResult(0x23330001);
inline constexpr vyr::result_t sQelIncompleteSignature = vyr::MakeResult(0x23330002);

/// The content, a certificate or a revocation database is not in the form that it must have.
inline constexpr vyr::result_t errQelInvalidFormat = vyr::MakeResult(0xA3330001);
inline constexpr vyr::result_t errQelInvalidValue = vyr::MakeResult(0xA3330002);
/// The GOST arithmetic failed.
inline constexpr vyr::result_t errQelCryptoLibrary = vyr::MakeResult(0xA3330003);
inline constexpr vyr::result_t errQelSigningFailed = vyr::MakeResult(0xA3330004);
/// The content could not be read from its stream.
inline constexpr vyr::result_t errQelReadFailed = vyr::MakeResult(0xA3330005);
inline constexpr vyr::result_t errQelRevocationDatabaseAbsent = vyr::MakeResult(0xA3330006);
inline constexpr vyr::result_t errQelRevocationDatabaseExists = vyr::MakeResult(0xA3330009);
/// A failure of the core library that has no name of its own.
inline constexpr vyr::result_t errQelUnnamed = vyr::MakeResult(0xA333000A);

} // namespace crypto::qel
