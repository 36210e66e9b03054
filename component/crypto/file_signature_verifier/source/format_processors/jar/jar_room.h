// The bytes of a JAR that its signature leaves out, declared to the guard of uncovered room.
#pragma once

#include "format_processors/zip/zip_package.h"
#include "uncovered_room/uncovered_room.h"

namespace filesystem_services::authenticode {

/// The entries of the signer whose signature gives the verdict: the signature file, and the block that was verified.
struct JarSignerEntries
{
    std::uint32_t signatureFile = 0;
    std::uint32_t block = 0;
};

/// An entry that the signature check has inflated already (a signature file, the manifest), read to its declared size
/// with its checksum holding, which later checks take instead of inflating it again.
struct InflatedJarEntry
{
    std::uint32_t index = 0;
    std::shared_ptr<const vyr::Bytes> content;
};
using InflatedJarEntries = vyr::vector_t<InflatedJarEntry>;

/// The content of the entry at `index` among `inflated`, or null.
std::shared_ptr<const vyr::Bytes> FindInflated(const InflatedJarEntries& inflated, std::uint32_t index);

/// What the checks of the signer's content have read.
struct JarChecks
{
    /// The files were compared with the manifest, which reads every local record.
    bool filesCompared = false;
    /// The signature file vouches for the whole manifest, not only for the sections of the files that it lists.
    bool wholeManifest = false;
};

/// Whether the stream starts with a stored local header that names nothing and holds nothing, which JarInputStream
/// and bsdtar from a pipe pass over in front of the archive. A Unicode Path field would give it a name, which bsdtar
/// from a pipe and 7z write.
bool StartsWithEmptyRecord(IStreamReader& reader);

/// A JAR signature vouches for the files that its manifest lists and for its own signature file, and for nothing else.
/// Open lie: what precedes the first local record (but for an empty record at the first byte) and follows the
/// directory (but for the end record's fixed fields), the directory, an APK Signing Block in front of it, the extra
/// fields of every local header, and the data of the entries that belong to JAR signatures, which Java does not verify
/// as content: all but the signer's own files, of which a stored block leaves open all but what the signature that gave
/// the verdict (`verdict`) signs, and the manifest where the signature file vouches for all of it. Unless the files
/// were compared with the manifest, also the rest of each local header but its signature, and what follows each record
/// up to the next. What readers write out of an entry among `inflated` is searched as it was read.
UncoveredRoom FindJarRoom(const ZipPackage& package, const JarSignerEntries& signer, const SignedParts& verdict,
                          JarChecks checks, const InflatedJarEntries& inflated);

} // namespace filesystem_services::authenticode
