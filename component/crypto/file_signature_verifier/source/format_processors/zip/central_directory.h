// What one walk over the central directory learns: every entry, and which of them belong to a signature.
#pragma once

#include "format_processors/zip/zip_archive.h"
#include "format_processors/zip/zip_result.h"

#include <crypto/file_signature_verifier/verification_flags.h>
#include <vyr/vector.h>

#include <optional>
#include <set>

namespace filesystem_services::authenticode {

enum class ZipEntryKind
{
    Other,
    SignatureRelated,
    Manifest,
    SignatureFile,
    SignatureBlock,
    AppxSignature,
    AppxBlockMap,
};

/// Without regard to ASCII case. `baseName` is written for a signature file and a signature block.
ZipEntryKind ClassifyZipEntryName(std::string_view name, std::string_view& baseName);

/// Removes the suffix, in any ASCII case, from a text that is longer than it.
bool CutSuffixNoCase(std::string_view& text, std::string_view suffix);

struct ZipEntryInfo
{
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    vyr::string_t name;
    std::uint64_t posInZipFile = 0;
    std::uint64_t numOfFileInZipFile = 0;
};

/// The entries of one JAR signer, which have their base name in common.
struct JarSignatureFiles
{
    std::optional<std::uint32_t> signatureFileIndex;
    vyr::vector_t<std::uint32_t> signatureBlockIndices;
};

/// An entry that some reader takes for another name or kind of file than Java does.
struct EntryMisreading
{
    std::uint32_t index = 0;
    const char* reason = nullptr;
};

/// An index names an element of `entries`.
struct CentralDirectoryData
{
    std::optional<std::uint32_t> manifestIndex;
    /// In the order in which the directory first names them.
    vyr::vector_t<JarSignatureFiles> signatures;
    vyr::vector_t<ZipEntryInfo> entries;
    /// The last entry whose name is exactly "AndroidManifest.xml", the file at an APK's root that Android reads.
    std::optional<std::uint32_t> androidManifestIndex;
    std::optional<std::uint32_t> appxSignatureIndex;
    std::optional<std::uint32_t> appxBlockMapIndex;
    std::uint64_t maxPosInZipFile = 0;
    std::uint64_t maxNumOfFileInZipFile = 0;
    /// The entries that a manifest need not list.
    std::set<vyr::string_t> jarSignatureEntryNames;
    /// The "SIG-" files that Java counts among a signature's, of which this verifies none.
    vyr::vector_t<std::uint32_t> otherSignatureFiles;
    /// The first such entry. No signature vouches for a package that has one.
    std::optional<EntryMisreading> misreading;
};

/// Whether the walk that filled `directory` covered exactly the central directory that the last end record names, from
/// the same archive start. Minizip stops at the count that the end records state and follows any Zip64 locator near the
/// end of the file, while unzip, bsdtar and 7z read the directory of the last end record to its last byte.
bool IsWholeDirectoryWalked(IZipArchive& archive, const CentralDirectoryData& directory);

/// Fills an empty `directory`. A second manifest, AppX signature or block map sets Failure in `flags`.
ZipResult ProcessCentralDirectory(vyr::ITracer* tracer, IZipArchive& archive, CentralDirectoryData& directory,
                                  VerificationResultFlags& flags);

} // namespace filesystem_services::authenticode
