/*
 * Turns a format's own content comparison into a digest comparison: the stated digest becomes the
 * "matched" marker, and the finding goes into `customHash`. That one slot brings in the caller's
 * hint and later carries the result. The hint must therefore be read before SetContentMarker
 * overwrites it.
 */
#include "format_processors/content_marker.h"

#include "marker_hash_value.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {

using filesystem_services::detail::IsMarkerHashValue;
using filesystem_services::detail::MakeMarkerHashValue;

void DeclareContentMarker(SignatureVerificationData& data)
{
    data.signatureDetails.fileDigest = {ToHashId(FileHashType::Formal), MakeMarkerHashValue(true).digest};
}

bool UseContentMarkerHint(vyr::ITracer* tracer, SignatureVerificationData& data)
{
    HashValue& hint = data.customHash;
    if (IsMarkerHashValue(hint))
    {
        VYR_TRACE_INFO(tracer, "Hash hint has been provided: "
                                   << (hint == MakeMarkerHashValue(true) ? "matched" : "not matched")
                                   << ". Skip hash calculation.");
        return true;
    }

    // A hint with an empty digest counts as none and is cleared without a trace.
    if (!hint.digest.empty())
        VYR_TRACE_ERROR(tracer, "Invalid hash hint is ignored, hashProvider=" << vyr::text::format_hex(hint.id)
                                                                              << ", value="
                                                                              << vyr::text::hex_bytes(hint.digest));
    hint = {};
    return false;
}

bool BeginContentCheck(vyr::ITracer* tracer, SignatureVerificationData& data)
{
    // Comes before the early returns, so the marker is stated even when no comparison follows.
    DeclareContentMarker(data);
    if (UseContentMarkerHint(tracer, data))
        return false;
    if (!data.IsEmbeddedSignatureHashSkipped())
        return true;

    VYR_TRACE_INFO(tracer, "Embedded hash calculation suppressed.");
    // The hint was cleared above, so `customHash` stays empty: no finding, not a mismatch.
    return false;
}

void SetContentMarker(SignatureVerificationData& data, bool matched)
{
    data.customHash = MakeMarkerHashValue(matched);
}

} // namespace filesystem_services::authenticode
