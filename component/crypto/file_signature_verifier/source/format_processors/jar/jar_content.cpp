#include "format_processors/jar/jar_content.h"

#include "format_processors/apk/signing_block.h"
#include "format_processors/content_marker.h"
#include "format_processors/jar/jar_digests.h"
#include "format_processors/jar/jar_room.h"
#include "format_processors/jar/jar_signature_file.h"
#include "format_processors/zip/direct_entry.h"
#include "format_processors/zip/zip_records.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

using namespace std::string_view_literals;
/// Characters that give an unlisted name the meaning of another file for some reader.
constexpr std::string_view kUnsafeInName = "\0\\"sv;

/// Reads an entry only to learn where its data ends.
struct IgnoredContent final : IChunkHandler
{
    vyr::result_t OnNextChunk(vyr::ByteRange) override { return vyr::sOK; }
};

class PackageFilesCheck
{
public:
    PackageFilesCheck(const ZipPackage& package, JarJudge judge, JarManifest& manifest, SignatureVerificationData& data)
        : package_(package), tracer_(package.tracer), judge_(judge), manifest_(manifest), data_(data)
    {}

    ZipResult Run();

private:
    ZipResult CheckCurrentFile();
    ZipResult CheckUnlistedFile(const vyr::string_t& name, std::uint64_t size);
    ZipResult CheckDigests(const vyr::string_t& name, std::uint64_t size, const ManifestSection& section);
    ZipVerifyStatus Unlisted();
    ZipVerifyStatus Mismatch();

    const ZipPackage& package_;
    vyr::ITracer* tracer_;
    const JarJudge judge_;
    JarManifest& manifest_;
    SignatureVerificationData& data_;
    std::size_t checkedFiles_ = 0;
    vyr::WindowBytes buffer_;
};

ZipResult PackageFilesCheck::Run()
{
    IZipArchive& archive = package_.archive;
    for (vyr::result_t moved = archive.GoToFirstFile(); moved != vyr::errNotFound; moved = archive.GoToNextFile())
    {
        if (vyr::FAILED(moved))
            VYR_RETURN_RESULT(tracer_, moved);
        ZIP_PASS_UNLESS_SUCCEEDED(CheckCurrentFile());
    }

    if (const std::size_t missing = manifest_.entrySections.size() - checkedFiles_; missing != 0)
        VYR_RETURN_RESULT(tracer_, Mismatch(), missing << " files was deleted from package");
    // Nobody signs a JAR's end records. Entries that only other readers walk to would be unlisted files, and so would
    // the local records that they reach from another archive start.
    if (!IsWholeDirectoryWalked(package_.archive, package_.directory))
        VYR_RETURN_RESULT(tracer_, Unlisted(), "the end records name other entries than those that were verified");
    if (!AreRecordsContiguous(tracer_, package_.archive, package_.directory))
        VYR_RETURN_RESULT(tracer_, Unlisted(), "the local records leave room for others, or a descriptor contradicts");
    if (package_.archive.HasBytesAfterData())
        VYR_RETURN_RESULT(tracer_, Unlisted(), "compressed data goes on after the end of a deflate stream");

    if (!data_.IsEmbeddedSignatureHashSkipped())
        SetContentMarker(data_, true);
    VYR_TRACE_IMPORTANT(tracer_, "Files were successfully verified against manifest");
    return Succeeded;
}

ZipResult PackageFilesCheck::CheckCurrentFile()
{
    vyr::string_t name;
    bool encrypted = false;
    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer_, package_.archive.GetCurrentFileInfo(name, encrypted, size, nullptr));
    // No manifest lists an entry without a name, and unzip writes its data over the file before it.
    const auto listed = manifest_.entrySections.find(name);
    if (listed == manifest_.entrySections.end())
        return CheckUnlistedFile(name, size);
    if (std::exchange(listed->second.visited, true))
        VYR_RETURN_RESULT(tracer_, Mismatch(), " file in package has duplicate: " << name);
    if (!manifest_.wholeManifestVerified && !manifest_.signedEntryNames.contains(name))
        VYR_RETURN_RESULT(tracer_, Mismatch(), "File was not signed: " << name);

    ++checkedFiles_;
    return data_.IsEmbeddedSignatureHashSkipped() ? Succeeded : CheckDigests(name, size, listed->second);
}

ZipResult PackageFilesCheck::CheckUnlistedFile(const vyr::string_t& name, std::uint64_t size)
{
    const bool isFolder = name.ends_with('/') && size == 0;
    // unzip and Python cut a name at a NUL, and write the data over the file whose name is left. Extractors on Windows
    // take a backslash for a separator, so "META-INF/SIG-x\..\..\name" would become a file at the top.
    const bool mayBeUnlisted = isFolder || package_.directory.jarSignatureEntryNames.contains(name);
    if (!mayBeUnlisted || std::string_view(name).find_first_of(kUnsafeInName) != std::string_view::npos)
        VYR_RETURN_RESULT(tracer_, Unlisted(), "File was not found in manifest: " << name);
    if (data_.IsEmbeddedSignatureHashSkipped())
        return Succeeded;
    // Opening fails if the local header names another file, which those who read from the start would take unsigned.
    // Java serves whatever data "name/" has as the file "name", and closing a folder fails if it has any. Those readers
    // also go on where the deflate stream ends, so the entry is read to learn where that is.
    IgnoredContent ignored;
    ZIP_PASS_UNLESS_SUCCEEDED(package_.ChunkedDecompressFile(size, ignored, buffer_));
    return Succeeded;
}

ZipResult PackageFilesCheck::CheckDigests(const vyr::string_t& name, std::uint64_t size, const ManifestSection& section)
{
    const Digests stated = GetStatedDigests(section.attributes);
    HashedDataCollector collector(tracer_, BuildHashCalculatorList(tracer_, stated, judge_));
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.ChunkedDecompressFile(size, collector, buffer_));

    Digests calculated;
    VYR_RETURN_IF_FAILED(tracer_, collector.GetHashes(calculated));
    PrecalculatedHashes source(tracer_, std::move(calculated));
    if (!ConfirmStatedDigests(tracer_, stated, source))
        VYR_RETURN_RESULT(tracer_, Mismatch(), "File hash doesn't match manifest entry hash: " << name);
    return Succeeded;
}

/// The package has more than was signed, but what was signed may be intact.
ZipVerifyStatus PackageFilesCheck::Unlisted()
{
    SetContentMarker(data_, false);
    return Untrusted;
}

ZipVerifyStatus PackageFilesCheck::Mismatch()
{
    data_.Flags().Set(ResultFlag::Failure);
    return Unlisted();
}

/// JarInputStream reads a local header at the stream's first byte, and bsdtar from a pipe takes a stream that starts
/// like a zip archive for one and looks for local headers from there on. So what lies in front of the first record, a
/// stub or another archive, must hold none, but for a header at the first byte that names nothing and holds nothing.
/// Java inflates a deflated entry whatever size it states, so that one must be stored.
bool HoldsNoRecordInFront(IStreamReader& reader, std::uint64_t firstRecord)
{
    constexpr std::string_view kZipMagic = "PK";
    const auto magic = firstRecord == 0 ? std::nullopt : zip::ReadRecord<kZipMagic.size()>(reader, 0);
    if (!magic || vyr::AsText(*magic) != kZipMagic)
        return true;
    return !zip::HoldsSignature(reader, StartsWithEmptyRecord(reader) ? 1 : 0, firstRecord,
                                zip::local_header::kSignature);
}

/// Whether the entry's local record ends at `end` or, where `zeros` allow, in front of zeros that fill the rest.
bool RecordEndsAt(IStreamReader& reader, const zip::CentralHeader& header, std::uint64_t archiveStart,
                  std::uint64_t end, bool zeros)
{
    if (zip::LocalRecordEndsAt(reader, header, archiveStart, end))
        return true;
    const std::optional<zip::LocalRecord> record =
        zeros ? zip::ReadLocalRecord(reader, header, archiveStart) : std::nullopt;
    const std::optional<std::uint64_t> dataEnd =
        record ? vyr::CheckedAdd(record->dataStart, header.compressedSize) : std::nullopt;
    if (!dataEnd)
        return false;
    // The record ends with its data or with the descriptor that follows it, in one of its forms.
    using namespace zip::data_descriptor;
    for (const std::uint64_t descriptor :
         {0U, kNarrowSize, kWideSize, kSignatureSize + kNarrowSize, kSignatureSize + kWideSize})
    {
        const std::uint64_t recordEnd = *dataEnd + descriptor;
        if (recordEnd < end && zip::HoldsOnlyZeros(reader, recordEnd, end) &&
            zip::LocalRecordEndsAt(reader, header, archiveStart, recordEnd))
            return true;
    }
    return false;
}

/// The directory's start, or that of an APK Signing Block in front of it. Those who read from the start pass over the
/// block, unless they find a local header in it. The guard looks only for a header that such a reader accepts, while
/// this refuses any signature of one: nothing that a JAR signature vouches for lies in the block.
std::uint64_t RecordsEnd(vyr::ITracer* tracer, IStreamReader& reader, std::uint64_t directory)
{
    const std::optional<std::uint32_t> block = apk::FindSigningBlockBefore(tracer, reader, directory);
    if (!block || zip::HoldsSignature(reader, *block, directory, zip::local_header::kSignature))
        return directory;
    return *block;
}

constexpr const char* kRoomForRecord =
    "the local records leave room for one that the directory does not list, which bsdtar from a pipe reads";

const char* FindRecordReadFromStart(vyr::ITracer* tracer, IZipArchive& archive, const CentralDirectoryData& directory,
                                    const StreamReading* streams)
{
    IStreamReader& reader = *archive.GetStreamReader();
    vyr::vector_t<zip::CentralHeader> headers;
    headers.reserve(directory.entries.size());
    for (const ZipEntryInfo& entry : directory.entries)
    {
        std::optional<zip::CentralHeader> header = zip::ReadCentralHeader(reader, entry.posInZipFile);
        if (!header)
            return "a central header lies outside the file";
        zip::ResolveZip64Markers(reader, *header);
        headers.push_back(*header);
    }
    if (headers.empty())
        return nullptr;
    const std::uint64_t directoryStart = directory.entries.front().posInZipFile;
    const std::uint64_t recordsEnd = RecordsEnd(tracer, reader, directoryStart);
    return FindRecordReadFromStart(
        reader, std::move(headers), archive.GetArchiveStart(), recordsEnd,
        recordsEnd == directoryStart ? ZerosBetweenRecords::None : ZerosBetweenRecords::AfterTheLast, streams);
}

/// The archive shows what it reads of its entries to the sightings while this lives, which must not outlive them.
class SightingsShown
{
public:
    SightingsShown(IZipArchive& archive, file_signature_verifier::detail::CoveredSightings& sightings)
        : archive_(archive)
    {
        archive_.ShowReadsTo(&sightings);
    }
    ~SightingsShown() { archive_.ShowReadsTo(nullptr); }
    SightingsShown(const SightingsShown&) = delete;
    SightingsShown& operator=(const SightingsShown&) = delete;

private:
    IZipArchive& archive_;
};

} // namespace

const char* FindRecordReadFromStart(IStreamReader& reader, vyr::vector_t<zip::CentralHeader> headers,
                                    std::uint64_t archiveStart, std::uint64_t recordsEnd, ZerosBetweenRecords zeros,
                                    const StreamReading* streams)
{
    if (headers.empty())
        return nullptr;
    // In their order in the stream, which a reader from the start also reads them in.
    std::ranges::sort(headers, {}, &zip::CentralHeader::localHeaderOffset);
    Inflater inflater;
    for (std::size_t i = 0; i < headers.size(); ++i)
    {
        const zip::CentralHeader& header = headers[i];
        const bool last = i + 1 == headers.size();
        const std::uint64_t end =
            last ? recordsEnd : vyr::CheckedAdd(archiveStart, headers[i + 1].localHeaderOffset).value_or(0);
        const bool padded =
            zeros == ZerosBetweenRecords::Anywhere || (last && zeros == ZerosBetweenRecords::AfterTheLast);
        if (!RecordEndsAt(reader, header, archiveStart, end, padded))
            return kRoomForRecord;
        if (streams && header.method == zip::kMethodDeflated &&
            !(streams->archive && streams->archive->WasReadWhole(header.position)) &&
            HoldsRecordBehindStream(streams->directory, reader, header, archiveStart, &inflater))
            return "a deflate stream ends before its compressed size, and bsdtar from a pipe takes what follows for a "
                   "record";
    }
    return HoldsNoRecordInFront(reader, vyr::CheckedAdd(archiveStart, headers.front().localHeaderOffset).value_or(0))
               ? nullptr
               : kRoomForRecord;
}

bool AreRecordsContiguous(vyr::ITracer* tracer, IZipArchive& archive, const CentralDirectoryData& directory)
{
    return !FindRecordReadFromStart(tracer, archive, directory, nullptr);
}

bool AreRecordsContiguous(IStreamReader& reader, vyr::vector_t<zip::CentralHeader> headers, std::uint64_t archiveStart,
                          std::uint64_t recordsEnd, ZerosBetweenRecords zeros)
{
    return !FindRecordReadFromStart(reader, std::move(headers), archiveStart, recordsEnd, zeros, nullptr);
}

const char* FindRecordReadFromStart(vyr::ITracer* tracer, IZipArchive& archive, const CentralDirectoryData& directory)
{
    const StreamReading streams{*archive.GetDirectoryReader(), &archive};
    return FindRecordReadFromStart(tracer, archive, directory, &streams);
}

ZipResult VerifyJarBlockFile(const ZipPackage& package, const JarSignerEntries& signer, JarJudge judge,
                             const InflatedJarEntries& inflated, SignatureVerificationData& data)
{
    vyr::ITracer* const tracer = package.tracer;
    if (UseContentMarkerHint(tracer, data))
    {
        // A hint holds the finding on the listed files: it does not speak for the rest, nor for the manifest's text
        // beside their sections.
        data.uncoveredRoom = FindJarRoom(package, signer, data.signedParts, {}, inflated);
        DeclareContentMarker(data);
        return Succeeded;
    }

    const std::uint32_t manifestIndex = package.directory.manifestIndex.value();
    const ZipEntryInfo& entry = package.directory.entries[manifestIndex];
    if (entry.uncompressedSize > kLargestJarText)
    {
        VYR_TRACE_INFO(tracer, "Manifest is too big: " << entry.uncompressedSize);
        return NotSigned;
    }

    std::shared_ptr<const vyr::Bytes> held = FindInflated(inflated, manifestIndex);
    if (!held)
    {
        auto read = std::make_shared<vyr::Bytes>();
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer, package.DecompressFile(entry, *read));
        held = std::move(read);
    }
    const vyr::Bytes& manifestFile = *held;
    JarManifest manifest;
    ZIP_RETURN_UNLESS_SUCCEEDED(
        tracer, ProcessSignature(tracer, judge, data.signatureDetails.content, manifestFile, manifest, data));
    if (manifest.wholeManifestVerified)
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer,
                                    ParseManifest(tracer, AsManifestText(manifestFile), manifest, data.Flags()));
    else if (vyr::AsText(manifestFile).find('\0') != std::string_view::npos)
    {
        // The manifest's text ends at its first NUL, where Java reads on: what follows is nobody's signed text, and
        // readers write it out with the rest, compressed or not, where the room's search cannot see it.
        data.Flags().Set(ResultFlag::Failure);
        VYR_RETURN_RESULT(tracer, Untrusted, "Bad zip: manifest that is checked by sections holds a NUL");
    }

    data.uncoveredRoom =
        FindJarRoom(package, signer, data.signedParts,
                    {!data.IsEmbeddedSignatureHashSkipped(), manifest.wholeManifestVerified}, inflated);
    VYR_TRACE_INFO(tracer, "Verifying files against manifest...");
    DeclareContentMarker(data);
    // The search for carried headers in the covered bytes need not read again what the check reads of the entries.
    const SightingsShown shown(package.archive, data.uncoveredRoom.Sightings());
    return PackageFilesCheck(package, judge, manifest, data).Run();
}

} // namespace filesystem_services::authenticode
