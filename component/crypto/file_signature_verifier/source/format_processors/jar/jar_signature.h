// The signature of a JAR: each signer's block signs its signature file, that the manifest, and that the files.
#pragma once

#include "format_processors/zip/zip_package.h"
#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// Leaves in `data` the verdict of the best signer whose signature covers the package.
ZipResult VerifyJarSignature(const ZipPackage& package, SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
