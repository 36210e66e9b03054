// The comparison of a JAR's files with its manifest, once a signer's signature block has been verified.
#pragma once

#include "format_processors/jar/jar_digests.h"
#include "format_processors/jar/jar_room.h"
#include "format_processors/zip/zip_package.h"
#include "format_processors/zip/zip_records.h"
#include "signature_verification_data.h"

namespace filesystem_services::authenticode {

/// The most that is read into memory of a manifest or a signature file. Each names an entry and its digests in about
/// a hundred bytes, so this admits an archive of well over a hundred thousand entries.
inline constexpr std::uint64_t kLargestJarText = 16 << 20;

/// `data` holds the signer's verdict, and its signature file as the signed content. Succeeded when that vouches for
/// the manifest, and the manifest for exactly the files of the package. NotSigned when the manifest is too large.
/// Leaves in `data` the room that the signer's signature leaves out. Takes the manifest and what readers write out of
/// other signers' files from `inflated` where they are there.
ZipResult VerifyJarBlockFile(const ZipPackage& package, const JarSignerEntries& signer, JarJudge judge,
                             const InflatedJarEntries& inflated, SignatureVerificationData& data);

/// Whether the local records of the walked entries follow one another up to the directory, or an APK Signing Block in
/// front of it, with nothing between them or in front that a reader from the start would take for a record. Those who
/// read a zip from its start (Java's JarInputStream, bsdtar from a pipe) go from one local record to the next, and
/// past a deflated entry's data to its descriptor, so room between the records, or a descriptor in another place than
/// the directory gives, could hold a record that only they see.
bool AreRecordsContiguous(vyr::ITracer* tracer, IZipArchive& archive, const CentralDirectoryData& directory);

/// What may lie between local records besides descriptors: apksigner pads the entries with zeros up to the page where
/// it puts its signing block, and may leave zeros between them, over which bsdtar from a pipe passes. JarInputStream
/// would end the archive there.
enum class ZerosBetweenRecords
{
    None,
    AfterTheLast,
    Anywhere,
};

/// The same of the entries of the central headers `headers` (markers resolved), whose offsets count from
/// `archiveStart`, and whose local records end at `recordsEnd`.
bool AreRecordsContiguous(IStreamReader& reader, vyr::vector_t<zip::CentralHeader> headers, std::uint64_t archiveStart,
                          std::uint64_t recordsEnd, ZerosBetweenRecords zeros);

/// How the pass over the local records also reads each deflated entry's data as bsdtar from a pipe does, which goes on
/// where the deflate stream ends (HoldsRecordBehindStream): the names through `directory`, and nothing of an entry that
/// `archive`, if given, has read whole already. The data lies behind the record just read, so the pass reads the
/// records' bytes once for both.
struct StreamReading
{
    IStreamReader& directory;
    const IZipArchive* archive = nullptr;
};

/// Why those who read the archive from its start find a record that the directory does not list, or null: room that
/// AreRecordsContiguous refuses, or, where `streams` is given, data behind a deflate stream that ends early.
const char* FindRecordReadFromStart(IStreamReader& reader, vyr::vector_t<zip::CentralHeader> headers,
                                    std::uint64_t archiveStart, std::uint64_t recordsEnd, ZerosBetweenRecords zeros,
                                    const StreamReading* streams);

/// The same of the walked entries, as AreRecordsContiguous reads them, with their streams read too.
const char* FindRecordReadFromStart(vyr::ITracer* tracer, IZipArchive& archive, const CentralDirectoryData& directory);

} // namespace filesystem_services::authenticode
