// Recognises a file that is a signature, before any of it is parsed.
#pragma once

#include <vyr/range.h>
#include <vyr/result.h>
#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

/// Whether `bytes` begin with a ContentInfo of the signedData type, in DER or in BER. Looks no further than the content
/// type, so that other files are turned away before any parsing.
vyr::result_t DetectSignedData(vyr::ByteRange bytes, vyr::ITracer* tracer);

/// As DetectSignedData, and the ContentInfo ends where `bytes` end.
bool IsWholeSignedData(vyr::ByteRange bytes);

} // namespace filesystem_services::authenticode
