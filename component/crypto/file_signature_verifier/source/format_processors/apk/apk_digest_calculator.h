// The content digests that APK signers sign: all of the archive but its signing block, in one pass.
#pragma once

#include "format_processors/apk/signing_block.h"
#include "uncovered_room/covered_sightings.h"

#include <vyr/vector.h>

namespace filesystem_services::authenticode::apk {

struct CalculatedContentDigest
{
    ContentDigestKind kind;
    vyr::Bytes digest;
};

/// One digest for each of `kinds`, in their order; `sightings` see the file's bytes that they hash. Every failure is
/// thrown.
vyr::vector_t<CalculatedContentDigest>
CalculateContentDigests(IStreamReader& reader, std::uint32_t fileSize, const ApkParts& parts,
                        vyr::range_t<const ContentDigestKind> kinds,
                        file_signature_verifier::detail::CoveredSightings* sightings = nullptr);

} // namespace filesystem_services::authenticode::apk
