// Choosing the roots of a verifier from what the host provides.
#pragma once

#include "common_objects/roots_providers.h"

namespace crypto::qel::service {

/// Both kinds are trusted; they differ in whether a container must hold their revocation database.
struct SelectedRoots
{
    RootCertificates required;
    RootCertificates optional;
};

namespace utils {

/// A class without trusted roots is a failure, whatever test roots it has.
vyr::result_t GetRequiredAndOptionalRoots(vyr::ITracer* tracer, const common_objects::RootsProviders& providers,
                                          std::uint32_t classId, SelectedRoots& roots);

} // namespace utils
} // namespace crypto::qel::service
