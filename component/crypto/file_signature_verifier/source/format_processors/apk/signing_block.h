// Finds the APK Signing Block, which lies just before a zip archive's central directory, and the schemes in it.
#pragma once

#include "format_processors/apk/signing_schemes.h"
#include "format_processors/zip/zip_result.h"
#include "stream_reading.h"

#include <map>
#include <optional>

namespace filesystem_services::authenticode::apk {

/// The three offsets ascend.
struct ApkParts
{
    std::uint32_t signingBlockOffset = 0;
    /// From the block's start to the end of its pairs.
    std::uint32_t signingBlockSize = 0;
    std::uint32_t centralDirectoryOffset = 0;
    std::uint32_t endOfCentralDirectoryOffset = 0;
};

/// Of a pair's value in the file.
struct SchemaLocation
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

using SchemaLocations = std::map<SchemaId, SchemaLocation>;

/// NotSigned for a file without the block, Untrusted for one whose block is malformed.
ZipResult LocateApkParts(vyr::ITracer* tracer, IStreamReader& reader, std::uint32_t fileSize, ApkParts& parts);

/// Where the APK Signing Block in front of the directory at `directory` starts, as LocateApkParts finds it: an APK
/// whose block gives no verdict is checked as a JAR. Nothing when there is none, and in a file of 4 GiB or more.
std::optional<std::uint32_t> FindSigningBlockBefore(vyr::ITracer* tracer, IStreamReader& reader,
                                                    std::uint64_t directory);

/// Lists the known schemes and names the best; NotSigned when there is none.
ZipResult EnumerateSignatureSchemas(vyr::ITracer* tracer, IStreamReader& reader, const ApkParts& parts,
                                    SchemaId& preferred, SchemaLocations& locations);

} // namespace filesystem_services::authenticode::apk
