// The file verifier's own result code, for which the framework has none.
#pragma once

#include <vyr/result.h>

namespace filesystem_services::authenticode {

/// A zip-family archive (JAR, APK, AppX) is malformed.
inline constexpr vyr::result_t eZipInvalidFormat = vyr::MakeResult(0xA14E0001);

} // namespace filesystem_services::authenticode
