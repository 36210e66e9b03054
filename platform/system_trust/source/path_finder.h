// The search for paths from a certificate upwards in which every link's signature verifies.
#pragma once

#include "decoded_certificate.h"

namespace system_trust {

enum class PathEnd
{
    ConfiguredRoot,
    OtherRoot, ///< Self-signed, but not configured.
    Partial,
};

struct Path
{
    Certificates certificates; ///< The end certificate first.
    PathEnd end;
};

/// At least one path. `others` may be hostile: the work is bounded whatever they are.
std::vector<Path> FindPaths(const CertificatePtr& certificate, const Certificates& roots, const Certificates& others);

} // namespace system_trust
