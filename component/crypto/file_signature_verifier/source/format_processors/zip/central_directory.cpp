/*
 * Reads a ZIP's central directory once and sorts its entries into signature files and plain
 * content. ProcessCentralDirectory steps the archive from entry to entry and lets a DirectoryWalk
 * append each one to the caller's CentralDirectoryData, classify its name and store its index in
 * the slot or signer it belongs to. Those indices are positions in `entries`, so an entry is
 * appended before it is noted. IsWholeDirectoryWalked comes after the walk, since it compares the
 * first and last entries collected with the extent that the end record gives.
 */
#include "format_processors/zip/central_directory.h"

#include "format_processors/zip/zip_records.h"

#include <vyr/framework.h>
#include <vyr/text/ascii.h>

#include <algorithm>
#include <map>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

/// Bounds the memory that the table of entries and the paths that readers write them to take, under two hundred bytes
/// each besides two copies of its name. The names are copied from the file's central headers, which take 46 bytes each
/// besides theirs, so both stay within a few times the size of the directory that the file holds. Large packages have
/// tens of thousands of entries.
constexpr std::uint32_t kMostEntries = 1 << 20;

constexpr std::string_view kAndroidManifestName = "AndroidManifest.xml";

/// The longest extension of a "SIG-" file that Java counts among the signature files.
constexpr std::size_t kLongestSignatureExtension = 3;

// Plain range checks do not depend on the locale, and they reject bytes of 0x80 and above whether
// `char` is signed or not.
constexpr bool IsAsciiAlphanumeric(char character) noexcept
{
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
           (character >= 'a' && character <= 'z');
}

/// Java verifies any other "SIG-" file as content, and calls it unsigned when no manifest lists it.
bool HasSignatureExtension(std::string_view name)
{
    // Only the part behind the last dot counts: "A.B.RSA" gives "RSA". A name without a dot
    // passes, while "A." with an empty extension and "A.JSON" with four characters do not.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return true;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= kLongestSignatureExtension &&
           std::ranges::all_of(extension, IsAsciiAlphanumeric);
}

// Leaves the text as it was when it returns false, so that callers can go on with it. A text equal
// to the prefix is not cut, which keeps the bare folder "META-INF/" out of the signature files.
bool CutPrefixNoCase(std::string_view& text, std::string_view prefix)
{
    if (text.size() <= prefix.size() || !vyr::text::istarts_with(text, prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The state of one walk. It holds references to the caller's directory and flags, which must
// outlive it.
class DirectoryWalk
{
public:
    DirectoryWalk(vyr::ITracer* tracer, CentralDirectoryData& directory, VerificationResultFlags& flags)
        : tracer_(tracer), directory_(directory), flags_(flags)
    {}

    ZipResult AddCurrentEntry(IZipArchive& archive);

private:
    ZipResult NoteEntry(std::uint32_t index);
    ZipResult NoteManifest(std::uint32_t index);
    ZipResult NoteSignatureFile(std::uint32_t index, JarSignatureFiles& signer);
    ZipResult NoteAppxFile(std::uint32_t index, std::optional<std::uint32_t>& slot, const char* name);
    JarSignatureFiles& GetSigner(std::string_view baseName);
    void TraceFound(const char* what, std::uint32_t index) const;

    vyr::ITracer* tracer_;
    CentralDirectoryData& directory_;
    VerificationResultFlags& flags_;
    // From a signer's base name to its position in `directory_.signatures`. A position stays right
    // when that vector grows, where a pointer would not.
    std::map<vyr::string_t, std::size_t> signerNumbers_;
};

// Works on the entry at which the archive currently stands and does not move on; the loop in
// ProcessCentralDirectory does that.
ZipResult DirectoryWalk::AddCurrentEntry(IZipArchive& archive)
{
    ZipEntryInfo entry;
    bool encrypted = false;
    VYR_RETURN_IF_FAILED(
        tracer_, archive.GetCurrentFileInfo(entry.name, encrypted, entry.uncompressedSize, &entry.compressedSize));
    // One encrypted entry is enough to fail the whole archive as malformed.
    if (encrypted)
        VYR_RETURN_RESULT(tracer_, eZipInvalidFormat, "file is encrypted");
    VYR_TRACE_INFO(tracer_, "in zip file: " << entry.name << " (" << entry.compressedSize << "/"
                                            << entry.uncompressedSize << ")");

    VYR_RETURN_IF_FAILED(tracer_, archive.GetCurrentFilePos(entry.posInZipFile, entry.numOfFileInZipFile));
    const char* misreading = nullptr;
    // Asked only until one is found, so the first misreading is kept and later entries skip the
    // check.
    if (!directory_.misreading)
        VYR_RETURN_IF_FAILED(tracer_, archive.GetCurrentFileMisreading(misreading));
    directory_.maxPosInZipFile = std::max(directory_.maxPosInZipFile, entry.posInZipFile);
    directory_.maxNumOfFileInZipFile = std::max(directory_.maxNumOfFileInZipFile, entry.numOfFileInZipFile);
    // Taken before the entry is appended, so it is the position the entry will get: 3 when three
    // are already there. It fits 32 bits because the walk takes no more than kMostEntries.
    const auto index = static_cast<std::uint32_t>(directory_.entries.size());
    if (misreading)
    {
        VYR_TRACE_ERROR(tracer_, "readers take " << entry.name << " otherwise: " << misreading);
        directory_.misreading = EntryMisreading{index, misreading};
    }
    if (entry.name == kAndroidManifestName)
        directory_.androidManifestIndex = index;
    // The entry is moved from here on, so NoteEntry reads its name back through the index.
    directory_.entries.push_back(std::move(entry));
    return NoteEntry(index);
}

// `baseName` is a view into the stored name. Both stay valid throughout, because nothing here
// appends to `entries`.
ZipResult DirectoryWalk::NoteEntry(std::uint32_t index)
{
    const vyr::string_t& name = directory_.entries[index].name;
    std::string_view baseName;
    const ZipEntryKind kind = ClassifyZipEntryName(name, baseName);
    if (kind == ZipEntryKind::Other)
        return Succeeded;
    if (kind == ZipEntryKind::AppxSignature)
        return NoteAppxFile(index, directory_.appxSignatureIndex, "AppxSignature.p7x");
    if (kind == ZipEntryKind::AppxBlockMap)
        return NoteAppxFile(index, directory_.appxBlockMapIndex, "AppxBlockMap.xml");

    // Plain content and the AppX files have returned by now, so only names directly under
    // META-INF/ reach this set.
    directory_.jarSignatureEntryNames.insert(name);
    if (kind == ZipEntryKind::SignatureRelated)
        directory_.otherSignatureFiles.push_back(index);
    if (kind == ZipEntryKind::Manifest)
        return NoteManifest(index);
    if (kind == ZipEntryKind::SignatureFile)
        return NoteSignatureFile(index, GetSigner(baseName));
    if (kind == ZipEntryKind::SignatureBlock)
    {
        GetSigner(baseName).signatureBlockIndices.push_back(index);
        TraceFound("Signature binary", index);
    }
    return Succeeded;
}

// A second manifest ends in Untrusted with Failure set, and `manifestIndex` keeps pointing to the
// first.
ZipResult DirectoryWalk::NoteManifest(std::uint32_t index)
{
    if (directory_.manifestIndex)
    {
        flags_.Set(VerificationResultFlag::Failure);
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "Warning: zip has double manifest, found at " << *directory_.manifestIndex << " and " << index
                                                                        << ", only the first will be used");
    }
    directory_.manifestIndex = index;
    TraceFound("Manifest", index);
    return Succeeded;
}

// A signer has at most one signature file, and a second gives Untrusted without touching `flags_`.
// Signature blocks may be several: "A.RSA" and "A.EC" both join signer "A".
ZipResult DirectoryWalk::NoteSignatureFile(std::uint32_t index, JarSignatureFiles& signer)
{
    if (signer.signatureFileIndex)
    {
        VYR_TRACE_INFO(tracer_,
                       "Bad zip: double signature found at " << *signer.signatureFileIndex << " and " << index);
        return Untrusted;
    }
    signer.signatureFileIndex = index;
    TraceFound("Signature", index);
    return Succeeded;
}

// `slot` is the directory's own field for the signature or for the block map, so one method
// enforces that each occurs once. `name` serves only the trace.
ZipResult DirectoryWalk::NoteAppxFile(std::uint32_t index, std::optional<std::uint32_t>& slot, const char* name)
{
    if (slot)
    {
        flags_.Set(VerificationResultFlag::Failure);
        VYR_RETURN_RESULT(tracer_, Untrusted, " another " << name << " file was found at " << index << " position");
    }
    slot = index;
    VYR_TRACE_DEBUG(tracer_, name << " was found at " << index);
    return Succeeded;
}

// Finds the signer or creates it. The first name "A" is stored with number 0, then "B" with 1; a
// second "A" inserts nothing and yields 0 again. The reference holds only until the next new
// signer, which may move the vector's elements.
JarSignatureFiles& DirectoryWalk::GetSigner(std::string_view baseName)
{
    const auto [signer, isNew] = signerNumbers_.emplace(baseName, directory_.signatures.size());
    if (isNew)
        directory_.signatures.emplace_back();
    return directory_.signatures[signer->second];
}

void DirectoryWalk::TraceFound(const char* what, std::uint32_t index) const
{
    const ZipEntryInfo& entry = directory_.entries[index];
    VYR_TRACE_DEBUG(tracer_, what << " found at " << index << ": " << entry.name << ", " << entry.compressedSize << "/"
                                  << entry.uncompressedSize);
}

} // namespace

bool CutSuffixNoCase(std::string_view& text, std::string_view suffix)
{
    if (text.size() <= suffix.size() || !vyr::text::iends_with(text, suffix))
        return false;
    text.remove_suffix(suffix.size());
    return true;
}

// The order of the tests decides. "meta-inf/CERT.RSA" loses its prefix, is neither a "SIG-" file
// nor the manifest, and then loses ".RSA", which leaves the base name "CERT" and the kind
// SignatureBlock. The AppX names are compared with the whole name, so they count only at the root
// of the archive. `baseName` points into the caller's text.
ZipEntryKind ClassifyZipEntryName(std::string_view name, std::string_view& baseName)
{
    if (vyr::text::iequals(name, "APPXSIGNATURE.P7X"))
        return ZipEntryKind::AppxSignature;
    if (vyr::text::iequals(name, "APPXBLOCKMAP.XML"))
        return ZipEntryKind::AppxBlockMap;
    // A further slash means a subfolder, so "META-INF/a/B.SF" is plain content.
    if (!CutPrefixNoCase(name, "META-INF/") || name.find('/') != std::string_view::npos)
        return ZipEntryKind::Other;
    // Comes before the suffix tests, so that "SIG-A.RSA" is not taken for the block of a signer
    // "SIG-A". The prefix is cut from a copy, and a name that fails the extension test goes on
    // whole.
    if (std::string_view rest = name; CutPrefixNoCase(rest, "SIG-") && HasSignatureExtension(rest))
        return ZipEntryKind::SignatureRelated;
    if (vyr::text::iequals(name, "MANIFEST.MF"))
        return ZipEntryKind::Manifest;

    // Each cut changes `name` only when it matches, and the chain stops at the first match, so
    // exactly one suffix is removed.
    const bool isSignatureFile = CutSuffixNoCase(name, ".SF");
    if (!isSignatureFile && !CutSuffixNoCase(name, ".RSA") && !CutSuffixNoCase(name, ".DSA") &&
        !CutSuffixNoCase(name, ".EC"))
        return ZipEntryKind::Other;
    baseName = name;
    return isSignatureFile ? ZipEntryKind::SignatureFile : ZipEntryKind::SignatureBlock;
}

bool IsWholeDirectoryWalked(IZipArchive& archive, const CentralDirectoryData& directory)
{
    IStreamReader* reader = archive.GetStreamReader();
    const std::optional<zip::DirectoryExtent> located = reader ? zip::LocateCentralDirectory(*reader) : std::nullopt;
    if (!located)
        return false;
    // With no entry there is no position to compare, so only a directory of zero length counts as
    // walked.
    if (directory.entries.empty())
        return located->begin == located->end;
    // The walk keeps where an entry's header begins but not where it ends, so the last header is
    // read again for its end.
    const std::optional<zip::CentralHeader> last =
        zip::ReadCentralHeader(*reader, directory.entries.back().posInZipFile);
    return last && located->begin == directory.entries.front().posInZipFile && located->end == last->End() &&
           located->archiveStart == archive.GetArchiveStart();
}

// An archive without entries or with too many is reported as NotSigned, and the directory stays
// empty. A failure during the walk leaves the entries gathered so far in it.
ZipResult ProcessCentralDirectory(vyr::ITracer* tracer, IZipArchive& archive, CentralDirectoryData& directory,
                                  VerificationResultFlags& flags)
{
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, archive.GetNumberEntries(count));
    if (count == 0)
    {
        VYR_TRACE_INFO(tracer, "zip archive is empty");
        return NotSigned;
    }
    // Checked before memory is reserved. Exactly 1,048,576 entries still pass.
    if (count > kMostEntries)
    {
        VYR_TRACE_INFO(tracer, "number of entries is to much: " << count);
        return NotSigned;
    }

    // As many as the count says, or as many central headers as the stream holds, if fewer: the table would otherwise
    // grow as the walk goes, and touch its memory anew each time.
    directory.entries.reserve(
        std::min<std::size_t>(count, archive.GetDirectoryReader()->GetSize() / zip::central_header::kSize));
    DirectoryWalk walk(tracer, directory, flags);
    VYR_RETURN_IF_FAILED(tracer, archive.GoToFirstFile());
    // Starts with success because GoToFirstFile already stands on an entry. Not found is the
    // regular end of the walk, so the loop condition tests it before the body treats failed
    // results as errors.
    for (vyr::result_t moved = vyr::sOK; moved != vyr::errNotFound; moved = archive.GoToNextFile())
    {
        if (vyr::FAILED(moved))
            VYR_RETURN_RESULT(tracer, moved);
        // Minizip takes a count of 0xFFFF for "unknown" and walks on.
        if (directory.entries.size() == count)
            VYR_RETURN_RESULT(tracer, eZipInvalidFormat, "more entries than the end record states: " << count);
        ZIP_PASS_UNLESS_SUCCEEDED(walk.AddCurrentEntry(archive));
    }
    VYR_TRACE_DEBUG(tracer, "directory.maxPosInZipFile = " << directory.maxPosInZipFile
                                                           << ", directory.maxNumOfFileInZipFile = "
                                                           << directory.maxNumOfFileInZipFile);
    return Succeeded;
}

} // namespace filesystem_services::authenticode
