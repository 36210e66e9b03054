/*
 * Checks a package in two stages: the signed data in its signature entry, which yields the stated
 * digests, and then the archive's bytes against those digests. VerifyAppxSignature drives both,
 * and first requires the signature to be the last entry, because the digests leave out its records
 * at the end of the files and of the directory. SignatureVerificationData carries the verdict, the
 * flags and the uncovered room from stage to stage. A digest that differs sets the Failure flag
 * and a content marker of false before Untrusted is returned.
 */
#include "format_processors/appx/appx_signature.h"

#include "format_processors/appx/appx_digests.h"
#include "format_processors/content_marker.h"
#include "format_processors/p7x_format.h"
#include "format_processors/zip/zip_records.h"
#include "format_processors/zip/zip_room.h"
#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

#include <vyr/framework.h>
#include <vyr/text/ascii.h>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;
using crypto::crypto_provider::PackedDigestData;

struct FootprintFile
{
    const char* tag;
    std::string_view name;
    // Selects the stated digest that belongs to the entry, so one loop can serve all rows through
    // `stated.*file.digest`.
    HashValue PackedDigestData::*digest;
};

/// The entries that a signature also vouches for one by one.
constexpr FootprintFile kFootprintFiles[] = {
    {"AXBM", "AppxBlockMap.xml", &PackedDigestData::blockMapHash},
    {"AXCT", "[Content_Types].xml", &PackedDigestData::contentTypesHash},
    {"AXCI", "AppxMetadata/CodeIntegrity.cat", &PackedDigestData::codeIntegrityHash},
};

ZipResult ReadP7x(const ZipPackage& package, const ZipEntryInfo& entry, vyr::Bytes& file)
{
    vyr::ITracer* const tracer = package.tracer;
    // Checked before the buffer is allocated, since the size comes from the archive. The lower
    // bound also guarantees the bytes from which the marker is loaded below.
    if (entry.uncompressedSize < p7x::kMarkerSize || entry.uncompressedSize > p7x::kMaxFileSize)
        VYR_RETURN_RESULT(tracer, NotSigned, "abnormal size of AppxSignature.p7x file" << entry.uncompressedSize);

    VYR_TRACE_INFO(tracer, "read p7x file in memory");
    file.resize(entry.uncompressedSize);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, package.archive.GoToFileByPos(entry.posInZipFile, entry.numOfFileInZipFile),
                         "fail go to P7x file");
    VYR_RETURN_IF_FAILED(tracer, package.archive.OpenCurrentFile());
    VYR_RETURN_IF_FAILED(tracer, package.archive.ReadCurrentFile(file, count));
    VYR_RETURN_IF_FAILED(tracer, package.archive.CloseCurrentFile());
    // The buffer already has the full declared size, so a short read would leave a tail of zeros
    // that is not the entry's content.
    if (count != file.size())
        VYR_RETURN_RESULT(tracer, Untrusted);

    const auto marker = vyr::LoadLe<std::uint32_t>(file);
    // A file without the marker is not taken for a signature at all, hence NotSigned and not
    // Untrusted.
    if (marker == p7x::kMarker)
        return Succeeded;
    VYR_TRACE_INFO(tracer, "PKCX header was not found. Marker is: " << vyr::text::format_hex(marker));
    return NotSigned;
}

/// Succeeded when the verdict is trusted or expired and the signature states both digests of the archive.
ZipResult VerifyP7x(const ZipPackage& package, const ZipEntryInfo& entry, SignatureVerificationData& data,
                    PackedDigestData& digests)
{
    vyr::ITracer* const tracer = package.tracer;
    VYR_TRACE_BEGIN(tracer, Debug);
    vyr::Bytes file;
    ZIP_PASS_UNLESS_SUCCEEDED(ReadP7x(package, entry, file));

    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(package.locator, tracer);
    // Extraction hands the signature out as a file.
    data.state.Set(StateFlag::SignatureFile);
    // The signed data starts right behind the marker. The processor leaves its verdict and the
    // stated digests in `data`, which the checks below read.
    VYR_RETURN_IF_FAILED(tracer, processor->VerifySignedData(vyr::ByteRange(file).subspan(p7x::kMarkerSize), data),
                         "cannot check signedData");
    data.state.Set(StateFlag::EmbeddedSignatureFound);
    // In this mode the result is Untrusted even though a signature was found, and no digest is
    // calculated; the state set above still records the find.
    if (data.IsCertificateValidationSuppressed())
    {
        VYR_TRACE_INFO(tracer,
                       "Skipped hash calculation (embedded signature in 'certificate verification suppressed' mode).");
        return Untrusted;
    }
    // An expired signature goes on to the digests like a trusted one, so changed content is still
    // noticed.
    if (!data.IsTrusted() && !data.IsExpired())
        VYR_RETURN_RESULT(tracer, Untrusted, "Signature of AppxSignature.p7x is untrusted.");

    if (!data.signatureDetails.packedDigests)
        VYR_RETURN_RESULT(tracer, Untrusted, "APPX hashes are missing");
    digests = *data.signatureDetails.packedDigests;
    // An id of zero means that the signature does not state the digest. These two are mandatory,
    // while VerifyFootprintFiles merely skips those that are not stated.
    if (digests.zipFileRecordsHash.id == 0)
        VYR_RETURN_RESULT(tracer, Untrusted, "AXPC hash is missing");
    if (digests.centralDirectoryHash.id == 0)
        VYR_RETURN_RESULT(tracer, Untrusted, "AXCD hash is missing");

    VYR_TRACE_INFO(tracer, "Signature of AppxSignature.p7x is verified.");
    return Succeeded;
}

ZipResult CompareDigest(vyr::ITracer* tracer, const char* tag, const HashValue& calculated, const HashValue& stated,
                        SignatureVerificationData& data)
{
    if (calculated.digest != stated.digest)
    {
        // Recorded in `data` as well as in the result, so that a mismatch can be told from other
        // reasons for Untrusted.
        data.Flags().Set(ResultFlag::Failure);
        SetContentMarker(data, false);
        VYR_RETURN_RESULT(tracer, Untrusted, "INCORRECT " << tag << " hash");
    }
    VYR_TRACE_INFO(tracer, tag << " hash is correct");
    return Succeeded;
}

/// Windows refuses a package whose signature contradicts these entries, although it covers their bytes.
ZipResult VerifyFootprintFiles(const ZipPackage& package, AppxDigests& digests, const PackedDigestData& stated,
                               SignatureVerificationData& data)
{
    // Goes through the entries and not the table, so if several entries bear the same name, each
    // of them has to match the stated digest.
    for (const ZipEntryInfo& entry : package.directory.entries)
    {
        for (const FootprintFile& file : kFootprintFiles)
        {
            // Names are compared without regard to case.
            if ((stated.*file.digest).id == 0 || !vyr::text::iequals(entry.name, file.name))
                continue;
            HashValue calculated;
            // Uses the calculator that the AXPC calculation created, so this function must run
            // after it.
            ZIP_PASS_UNLESS_SUCCEEDED(digests.CalculateEntryHash(entry, calculated));
            ZIP_PASS_UNLESS_SUCCEEDED(CompareDigest(package.tracer, file.tag, calculated, stated.*file.digest, data));
        }
    }
    return Succeeded;
}

/// Nothing signs the signature's local record, and those who read the package from its start would take what more it
/// held for other files: the record must end with the signature's data, or its descriptor, where the directory starts,
/// and stored data must not seem to end early.
ZipResult VerifySignatureRecord(const ZipPackage& package, const ZipEntryInfo& entry, SignatureVerificationData& data)
{
    IStreamReader& reader = *package.archive.GetStreamReader();
    // The header is read again from the file, because its Zip64 markers must be resolved before
    // the local record can be located and measured.
    std::optional<zip::CentralHeader> header = zip::ReadCentralHeader(reader, entry.posInZipFile);
    if (header)
        zip::ResolveZip64Markers(reader, *header);
    const std::uint64_t archiveStart = package.archive.GetArchiveStart();
    const std::optional<zip::LocalRecord> record =
        header ? zip::ReadLocalRecord(reader, *header, archiveStart) : std::nullopt;
    // A record exists only if the header was read, so testing it first also covers each use of
    // `*header`. The first entry's position serves as the start of the directory.
    if (record && !zip::HoldsDescriptorInStoredData(reader, *header, *record) && !package.archive.HasBytesAfterData() &&
        zip::LocalRecordEndsAt(reader, *header, archiveStart, package.directory.entries.front().posInZipFile))
        return Succeeded;
    // An unreadable header or local record ends here too, with the same outcome as a record that
    // holds too much.
    data.Flags().Set(ResultFlag::Failure);
    SetContentMarker(data, false);
    VYR_RETURN_RESULT(package.tracer, Untrusted, "AppxSignature.p7x's record holds more than its data");
}

/// The digests cover every byte but the signature's own records, whose room is all that lies open: its headers but
/// for their signatures, the signature's own room in its data, and what follows it up to the directory.
UncoveredRoom FindSignatureRecordsRoom(const ZipPackage& package, const ZipEntryInfo& entry, const SignedParts& verdict)
{
    UncoveredRoom room;
    // 7z -tzip opens the package by its directory, and reads only the local records that it names.
    room.OpensAs(UncoveredArchive::ZipLocalHeader);
    IStreamReader& reader = *package.archive.GetStreamReader();
    std::optional<zip::CentralHeader> header = zip::ReadCentralHeader(reader, entry.posInZipFile);
    // Without a readable header no room can be measured, and the result names only the way the
    // archive opens.
    if (!header)
        return room;
    zip::ResolveZip64Markers(reader, *header);
    zip::AddCentralHeaderRoom(*header, room);
    const std::optional<StreamSpan> record =
        zip::AddLocalRecordRoom(reader, *header, package.archive.GetArchiveStart(), zip::LocalHeaderRoom::Whole,
                                zip::EntryData::Signature, verdict, room, p7x::kMarkerSize);
    // Adds what lies between the end of the local record and the directory; this needs the span
    // that the previous step returned.
    if (record)
        zip::AddGapsBetween({*record}, package.directory.entries.front().posInZipFile, room);
    return room;
}

ZipResult VerifyArchiveBytes(const ZipPackage& package, const ZipEntryInfo& entry, const PackedDigestData& stated,
                             SignatureVerificationData& data)
{
    // Comes before the digests, which leave this record out and so cannot notice what it holds.
    ZIP_PASS_UNLESS_SUCCEEDED(VerifySignatureRecord(package, entry, data));
    AppxDigests digests(package, entry);
    HashValue calculated;
    // The algorithm is taken from the AXPC digest's id and serves for all later digests as well,
    // so this calculation has to be the first.
    ZIP_PASS_UNLESS_SUCCEEDED(digests.CalculateFileRecordsHash(HashType{stated.zipFileRecordsHash.id}, calculated));
    ZIP_PASS_UNLESS_SUCCEEDED(CompareDigest(package.tracer, "AXPC", calculated, stated.zipFileRecordsHash, data));
    ZIP_PASS_UNLESS_SUCCEEDED(digests.CalculateCentralDirectoryHash(calculated));
    ZIP_PASS_UNLESS_SUCCEEDED(CompareDigest(package.tracer, "AXCD", calculated, stated.centralDirectoryHash, data));
    ZIP_PASS_UNLESS_SUCCEEDED(VerifyFootprintFiles(package, digests, stated, data));
    // Reached only when the record's layout and all the digests compared have passed; the earlier
    // exits never set the marker to true.
    SetContentMarker(data, true);
    return Succeeded;
}

} // namespace

ZipResult VerifyAppxSignature(const ZipPackage& package, SignatureVerificationData& data)
{
    vyr::ITracer* const tracer = package.tracer;
    const CentralDirectoryData& directory = package.directory;
    VYR_TRACE_BEGIN(tracer, Debug);
    // A signature without a block map is treated as no signature. The test also makes sure that
    // the index dereferenced below has a value.
    if (!directory.appxSignatureIndex || !directory.appxBlockMapIndex)
        return NotSigned;

    VYR_TRACE_INFO(tracer, "Found APPX signature.");
    const ZipEntryInfo& entry = directory.entries[*directory.appxSignatureIndex];
    // The directory's maxima equal the signature's own position and number when it is last; a
    // larger one means that another entry follows it.
    if (directory.maxPosInZipFile > entry.posInZipFile || directory.maxNumOfFileInZipFile > entry.numOfFileInZipFile)
        VYR_RETURN_RESULT(tracer, Untrusted, "AppxSignature.p7x file is not last in archive");

    PackedDigestData stated;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer, VerifyP7x(package, entry, data, stated), "cannot verify p7x file");
    // Determined before the content check, so that `data` has the room even when that check is not
    // carried out.
    data.uncoveredRoom = FindSignatureRecordsRoom(package, entry, data.signedParts);
    // Without a content check the verdict on the signed data stands alone, and no digest of the
    // archive is calculated.
    if (!BeginContentCheck(tracer, data))
        return Succeeded;
    return VerifyArchiveBytes(package, entry, stated, data);
}

} // namespace filesystem_services::authenticode
