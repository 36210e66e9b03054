// The result codes of the certificate databases' containers and indexes, which a host meets when it opens one.
// They have no text in the framework's table.
#pragma once

#include <vyr/result.h>

namespace crypto::cdb2 {

inline constexpr vyr::result_t errIncompleteWrite = vyr::MakeResult(0x80000002);
inline constexpr vyr::result_t errDataNotAtEnd = vyr::MakeResult(0x80000007);
inline constexpr vyr::result_t errMalformedRecord = vyr::MakeResult(0x80000008);
/// The normal end of an enumeration.
inline constexpr vyr::result_t errNoRecord = vyr::MakeResult(0x80000009);
/// A size, a bound, the record count or the header's checksum is wrong.
inline constexpr vyr::result_t errDamagedContainer = vyr::MakeResult(0x8000000A);
inline constexpr vyr::result_t errNotSupportedByIndex = vyr::MakeResult(0x8000000B);
inline constexpr vyr::result_t errKeyNotFound = vyr::MakeResult(0x8000000C);
/// Wrong magic, or a newer format.
inline constexpr vyr::result_t errUnknownFormat = vyr::MakeResult(0x8000000D);
/// A sound container of another type or class.
inline constexpr vyr::result_t errOtherContainer = vyr::MakeResult(0x8000000F);

} // namespace crypto::cdb2
