// The signature of an AppX or MSIX package: its last entry, AppxSignature.p7x, signs digests of the archive's bytes.
#pragma once

#include "format_processors/zip/zip_package.h"
#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

ZipResult VerifyAppxSignature(const ZipPackage& package, SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
