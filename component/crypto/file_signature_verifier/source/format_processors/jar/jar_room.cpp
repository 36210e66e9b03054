#include "format_processors/jar/jar_room.h"

#include "format_processors/apk/signing_block.h"
#include "format_processors/zip/zip_room.h"

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using zip::EntryData;

EntryData ClassifyData(const CentralDirectoryData& directory, std::uint32_t index, const JarSignerEntries& signer,
                       bool wholeManifest)
{
    if (index == signer.block)
        return EntryData::Signature;
    if (index == signer.signatureFile)
        return EntryData::Signed;
    // A manifest that is checked section by section may hold text beside those sections, which nobody signs.
    if (index == directory.manifestIndex)
        return wholeManifest ? EntryData::Signed : EntryData::Unsigned;
    // Other entries are either listed in the manifest, or are folders, whose data no check accepts.
    return directory.jarSignatureEntryNames.contains(directory.entries[index].name) ? EntryData::Unsigned
                                                                                    : EntryData::Signed;
}

/// Behind the directory that ends at `directoryEnd`: Zip64 records, the end record's comment, and what follows it.
/// Without an end record there that names the directory, everything behind it.
void AddTrailingRoom(IStreamReader& reader, std::uint64_t directoryEnd, UncoveredRoom& room)
{
    const std::uint64_t size = reader.GetSize();
    const std::optional<zip::DirectoryExtent> located = zip::LocateCentralDirectory(reader);
    if (!located || located->end != directoryEnd || located->endRecord < directoryEnd)
    {
        room.AddRange(directoryEnd, size - std::min(size, directoryEnd));
        return;
    }
    room.AddRange(directoryEnd, located->endRecord - directoryEnd);
    const std::uint64_t comment = located->endRecord + zip::end_record::kSize;
    room.AddRange(comment, size - std::min(size, comment));

    // Writers end the archive with the end record's comment. Bytes appended behind it are read by nobody who reads
    // the archive, and readers that search what follows a file's known structures may find any kind there.
    if (const auto record = zip::ReadRecord<zip::end_record::kSize>(reader, located->endRecord))
    {
        const std::uint64_t appended = comment + vyr::LoadLe<std::uint16_t>(*record, zip::end_record::kCommentLength);
        if (appended < size)
            room.AddPadding(appended, size - appended);
    }
}

} // namespace

std::shared_ptr<const vyr::Bytes> FindInflated(const InflatedJarEntries& inflated, std::uint32_t index)
{
    const auto found = std::ranges::find(inflated, index, &InflatedJarEntry::index);
    return found == inflated.end() ? nullptr : found->content;
}

bool StartsWithEmptyRecord(IStreamReader& reader)
{
    using namespace zip::local_header;
    const auto header = zip::ReadRecord<kSize>(reader, 0);
    if (!header || vyr::LoadLe<std::uint32_t>(*header) != kSignature ||
        vyr::LoadLe<std::uint16_t>(*header, kMethod) != zip::kMethodStored ||
        vyr::LoadLe<std::uint16_t>(*header, kNameLength) != 0 ||
        vyr::LoadLe<std::uint32_t>(*header, kCompressedSize) != 0 ||
        vyr::LoadLe<std::uint32_t>(*header, kUncompressedSize) != 0 ||
        (vyr::LoadLe<std::uint16_t>(*header, kFlags) & zip::kFlagDataDescriptor) != 0)
        return false;
    const vyr::Bytes fields = zip::ReadUpTo(reader, kSize, vyr::LoadLe<std::uint16_t>(*header, kExtraLength));
    return zip::FindExtraFields(fields, zip::extra_field::kUnicodePathId).empty();
}

UncoveredRoom FindJarRoom(const ZipPackage& package, const JarSignerEntries& signer, const SignedParts& verdict,
                          JarChecks checks, const InflatedJarEntries& inflated)
{
    IStreamReader& reader = *package.archive.GetStreamReader();
    const std::uint64_t archiveStart = package.archive.GetArchiveStart();
    const vyr::vector_t<ZipEntryInfo>& entries = package.directory.entries;
    UncoveredRoom room;
    // 7z -tzip opens the archive by its directory, and reads only the local records that it names.
    room.OpensAs(UncoveredArchive::ZipLocalHeader);

    // The directory first and then the local records in their order in the stream, each a run that the reader's
    // windows follow: going back and forth between the two would refill a window for every entry.
    struct Entry
    {
        zip::CentralHeader header;
        EntryData data;
        std::uint32_t index;
    };
    vyr::vector_t<Entry> headers;
    headers.reserve(entries.size());
    std::uint64_t directoryEnd = entries.front().posInZipFile;
    for (std::uint32_t index = 0; index < entries.size(); ++index)
    {
        std::optional<zip::CentralHeader> header = zip::ReadCentralHeader(reader, entries[index].posInZipFile);
        if (!header)
            continue;
        zip::ResolveZip64Markers(reader, *header);
        directoryEnd = std::max(directoryEnd, header->End());
        headers.push_back({*header, ClassifyData(package.directory, index, signer, checks.wholeManifest), index});
    }
    std::ranges::sort(headers, {}, [](const Entry& entry) { return entry.header.localHeaderOffset; });

    const std::uint64_t directory = entries.front().posInZipFile;
    room.AddRange(directory, directoryEnd - directory);

    std::uint64_t firstRecord = reader.GetSize();
    vyr::vector_t<StreamSpan> records;
    const auto local = checks.filesCompared ? zip::LocalHeaderRoom::ExtraFields : zip::LocalHeaderRoom::Whole;
    for (const auto& [header, data, index] : headers)
    {
        // Only the signature-related entries are inflated before, and those are few.
        std::shared_ptr<const vyr::Bytes> content =
            data == EntryData::Unsigned && !inflated.empty() ? FindInflated(inflated, index) : nullptr;
        if (const auto record = zip::AddLocalRecordRoom(reader, header, archiveStart, local, data, verdict, room, 0,
                                                        std::move(content)))
            records.push_back(*record);
        firstRecord = std::min(firstRecord, vyr::CheckedAdd(archiveStart, header.localHeaderOffset).value_or(0));
    }

    // An empty record at the start is passed over by the readers that walk records; its own signature stays out, as a
    // header's does elsewhere, or the guard would take it for a hidden record.
    const std::uint64_t frontStart = StartsWithEmptyRecord(reader) ? sizeof zip::local_header::kSignature : 0;
    room.AddRange(frontStart, firstRecord - std::min(firstRecord, frontStart));
    // The comparison refuses room between the records but for a descriptor that it checks.
    if (!checks.filesCompared)
        zip::AddGapsBetween(std::move(records), directory, room);
    if (const std::optional<std::uint32_t> block = apk::FindSigningBlockBefore(package.tracer, reader, directory))
        room.AddRange(*block, directory - std::min<std::uint64_t>(directory, *block));
    AddTrailingRoom(reader, directoryEnd, room);
    return room;
}

} // namespace filesystem_services::authenticode
