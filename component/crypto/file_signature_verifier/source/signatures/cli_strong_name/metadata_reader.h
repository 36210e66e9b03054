// Finds the keys of a strong name in an assembly's metadata (ECMA-335 II.24.2).
#pragma once

#include "signatures/cli_strong_name/image_context.h"

namespace filesystem_services::cli {

/// Fills the context's identity key and, for an enhanced strong name, its signature key and countersignature.
/// sFalse when the metadata names no identity key.
vyr::result_t LoadIdentityKeyFromMetadata(vyr::ITracer* tracer, ImageContext& context);

} // namespace filesystem_services::cli
