// The chain engine's judgement of a path: of every chain that it gives, and of the path of a list's signer.
#pragma once

#include "path_finder.h"

#include <system_trust/chain.h>

#include <span>

namespace system_trust {

/// What the chain engine finds wrong with the certificate at `index` of `path`, revocation aside: its validity at
/// `time`, the `usages` that every certificate must allow, an issuer that is no CA, a repeated extension, and at the
/// top, how the path ends.
TrustStatus JudgeElement(const Path& path, size_t index, FileTime time, std::span<const char* const> usages);

/// A path of a certificate that may sign lists, to a configured root, that holds as a file's own path would for
/// `usage` (null for any): the chain engine finds nothing wrong with any of its certificates, and the policy that the
/// caller set for such paths (`SystemTrustSetSignerPathPolicy`) accepts it. Revocation is not judged here.
bool AcceptsSignerPath(const Path& path, FileTime time, const char* usage);

} // namespace system_trust
