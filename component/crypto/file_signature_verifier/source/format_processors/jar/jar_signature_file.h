// What a JAR signer's signature file (.SF) says: which of the manifest it vouches for, and which APK schemes it names.
#pragma once

#include "format_processors/jar/jar_digests.h"
#include "format_processors/jar/jar_manifest.h"
#include "format_processors/zip/central_directory.h"
#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// Succeeded leaves the empty `manifest` in one of two states: verified as a whole and not parsed, or parsed and with
/// the names of its signed sections.
ZipResult ProcessSignature(vyr::ITracer* tracer, JarJudge judge, vyr::ByteRange signatureFile,
                           vyr::ByteRange manifestFile, JarManifest& manifest, SignatureVerificationData& data);

/// Whether the signer also signed with APK Signature Scheme v2 or v3, so that a package without one was stripped of it.
bool RequiresApkSigningBlock(vyr::ITracer* tracer, const ZipEntryInfo& entry, vyr::ByteRange signatureFile);

} // namespace filesystem_services::authenticode
