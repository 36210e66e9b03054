#include "format_processors/zip/one_reading.h"

#include <algorithm>

namespace filesystem_services::authenticode::zip {
namespace {

using std::uint16_t;
using std::uint32_t;
using vyr::LoadLe;
namespace attributes = external_attributes;

/// Java walks a central header's fields to their end and refuses one whose data runs past it, or a Zip64 field of a
/// size it does not read. It passes over fewer bytes than a field's header at the end.
const char* FindFieldJavaRefuses(vyr::ByteRange fields)
{
    while (fields.size() >= extra_field::kHeaderSize)
    {
        const auto id = vyr::TakeLe<uint16_t>(fields);
        const auto size = vyr::TakeLe<uint16_t>(fields);
        if (size > fields.size())
            return "a central extra field overruns the header, which Java refuses";
        if (id == extra_field::kZip64Id &&
            std::ranges::find(extra_field::kZip64SizesJavaReads, size) == std::end(extra_field::kZip64SizesJavaReads))
            return "the central Zip64 field has a size that Java refuses";
        fields.take(size);
    }
    return nullptr;
}

bool HasSpecialMode(uint32_t external, std::uint8_t system)
{
    return system == kSystemUnix && ((external >> attributes::kUnixModeShift) & attributes::kUnixSpecialBits) != 0;
}

const char* FindSpecialModeField(vyr::ByteRange fields, const CentralHeader& header)
{
    for (const vyr::ByteRange field : FindExtraFields(fields, extra_field::kArchiveAttributesId))
    {
        const std::optional<ArchiveFieldAttributes> found = ReadArchiveAttributes(field, header);
        if (found && HasSpecialMode(found->external, found->system))
            return "an attributes field gives the entry a set-user-ID, set-group-ID or sticky mode";
    }
    return nullptr;
}

/// BusyBox reads no Zip64 field and copies a stored entry to the size that its local header states: a marker there
/// stands for the size itself, where the central header does not send it to a Zip64 field too (there BusyBox reads
/// nothing of the archive).
bool StatesStoredSizeAsMarkerAlone(IStreamReader& directory, vyr::ByteRange localHeader, const CentralHeader& header)
{
    const auto local = [&localHeader](std::size_t field) { return LoadLe<uint32_t>(localHeader, field); };
    if (header.method != kMethodStored || (local(local_header::kCompressedSize) != kZip64Marker &&
                                           local(local_header::kUncompressedSize) != kZip64Marker))
        return false;
    // `header` has its markers resolved; the one it stands for has them as they stand.
    const std::optional<CentralHeader> stated = ReadCentralHeader(directory, header.position);
    const auto markerAlone = [&local](std::size_t field, std::uint64_t central) {
        return local(field) == kZip64Marker && central != kZip64Marker;
    };
    return !stated || markerAlone(local_header::kCompressedSize, stated->compressedSize) ||
           markerAlone(local_header::kUncompressedSize, stated->uncompressedSize);
}

const char* FindLocalDisagreement(IStreamReader& directory, IStreamReader& records, const LocalRecord& record,
                                  const CentralHeader& header)
{
    // The UTF-8 flag changes only a name beyond ASCII, which the rule of names holds to the central one.
    if (((LoadLe<uint16_t>(record.header, local_header::kFlags) ^ header.flags) & ~kFlagUtf8) != 0)
        return "the local header's flags differ from the central one's";
    if (LoadLe<uint16_t>(record.header, local_header::kMethod) != header.method)
        return "the local header's method differs from the central one's";
    if (!LocalHeaderStatesSizes(records, record.header, record.extraPosition, header))
        return "the local header states another checksum or size than the central one";
    if (StatesStoredSizeAsMarkerAlone(directory, record.header, header))
        return "the local header states a stored entry's size as a Zip64 marker, which BusyBox takes for its size";
    if (HoldsDescriptorInStoredData(records, header, record))
        return "the stored data holds a descriptor where bsdtar from a pipe ends it";
    return nullptr;
}

} // namespace

const char* FindSecondReading(IStreamReader& directory, IStreamReader& records, const CentralHeader& header,
                              const EntryRecords& read)
{
    if (const char* found = FindFieldJavaRefuses(read.fields))
        return found;
    if (HasSpecialMode(header.externalAttributes, MadeOn(header.madeBy)))
        return "the external attributes give the entry a set-user-ID, set-group-ID or sticky mode";
    if (const char* found = FindSpecialModeField(read.fields, header))
        return found;
    if (!read.record)
        return nullptr;
    if (const char* found = FindSpecialModeField(read.localFields, header))
        return found;
    return FindLocalDisagreement(directory, records, *read.record, header);
}

} // namespace filesystem_services::authenticode::zip
