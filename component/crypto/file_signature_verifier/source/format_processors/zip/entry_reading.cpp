#include "format_processors/zip/entry_reading.h"

#include "format_processors/zip/one_reading.h"
#include "format_processors/zip/reader_names.h"

#include <vyr/text/code_point.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace filesystem_services::authenticode::zip {
namespace {

using std::uint32_t;
using vyr::LoadLe;
namespace attributes = external_attributes;

constexpr std::uint8_t kFirstByteBeyondAscii = 0x80;
/// ASCII's control characters are those below the space, and DEL.
constexpr char kFirstPrintable = ' ';
constexpr char kDelete = 0x7F;

constexpr bool IsSeparator(char character) noexcept
{
    return character == '/' || character == '\\';
}

/// Readers on Unix take a slash for a separator, unar and unzip (for names from MS-DOS) a backslash too.
bool LeadsOutside(std::string_view name)
{
    if (!name.empty() && IsSeparator(name.front()))
        return true;
    return StartsWithDrive(name);
}

/// A path as readers compare it: a folder's name without the slash that ends it.
std::string_view AsPath(std::string_view name)
{
    if (name.ends_with('/'))
        name.remove_suffix(1);
    return name;
}

const char* FindNameMisreading(vyr::ByteRange name)
{
    const std::string_view text = vyr::AsText(name);
    if (text.find('\0') != std::string_view::npos)
        return "the name holds a NUL, where readers end it";
    if (std::ranges::any_of(text, [](char character) { return character < kFirstPrintable && character >= 0; }) ||
        text.find(kDelete) != std::string_view::npos)
        return "the name holds a control character, which unzip drops";
    const PartsRead parts = ReadParts(AsPath(text), text.ends_with('/'));
    if (LeadsOutside(text) || parts == PartsRead::Above)
        return "readers write the name outside the folder they extract to";
    if (parts == PartsRead::Dropped)
        return "readers drop a part of the name";
    if (parts == PartsRead::WithoutDrive)
        return "unar drops the drive letter that starts a part of the name";
    if (text.find('\\') != std::string_view::npos)
        return "bsdtar and unar take a backslash in the name for a separator";
    return nullptr;
}

bool IsBeyondAscii(vyr::ByteRange name)
{
    // Eight bytes at a time: the check runs on every name, and most are ASCII.
    constexpr std::uint64_t kTopBits = std::uint64_t{0x0101010101010101} * kFirstByteBeyondAscii;
    std::uint64_t bits = 0;
    std::size_t index = 0;
    for (; name.size() - index >= sizeof bits; index += sizeof bits)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, name.data() + index, sizeof word);
        bits |= word;
    }
    for (; index < name.size(); ++index)
        bits |= name[index];
    return (bits & kTopBits) != 0;
}

/// A name beyond ASCII is read as UTF-8, with or without the flag, by all but Python's zipfile and unzip, which read
/// some as code pages; where that makes two names one, WrittenPaths finds it.
const char* FindTextMisreading(vyr::ByteRange name)
{
    if (!IsBeyondAscii(name))
        return nullptr;
    const std::string_view text = vyr::AsText(name);
    for (const char* next = text.data(); next != text.data() + text.size();)
    {
        char32_t character = 0;
        const std::size_t used = vyr::text::utf8::decode_code_point(next, text.data() + text.size(), character);
        // unzip and unar write the bytes of a malformed name otherwise, each in its own way, and Java reads none.
        if (used == 0)
            return "the name is not UTF-8";
        next += used;
    }
    return nullptr;
}

/// Two bytes of deflate hold nothing (RFC 1951 §3.2.6: a fixed block of one literal takes 18 bits), and Java's `jar`
/// writes the folder META-INF/ so when it indexes a JAR.
constexpr std::uint64_t kLongestEmptyDeflateStream = 2;

bool HasContent(const CentralHeader& header)
{
    const std::uint64_t empty = header.method == kMethodDeflated ? kLongestEmptyDeflateStream : 0;
    return header.compressedSize > empty || header.uncompressedSize != 0;
}

/// The systems whose MS-DOS attributes 7z reads (MS-DOS, OS/2, NTFS, VFAT), and bsdtar for the first alone.
constexpr std::uint8_t kSystemsWithDosAttributes[] = {0, 6, 11, 14};
/// A link, a device, a folder with content, or a folder where the name is a file's, as the system that made the entry
/// tells readers to take its attributes.
bool IsAnotherKind(uint32_t external, std::uint8_t system, bool namesFolder, const CentralHeader& header)
{
    const uint32_t type = (external >> attributes::kUnixModeShift) & attributes::kUnixTypeMask;
    const bool dosFolder = (external & attributes::kDosFolder) != 0 &&
                           std::ranges::find(kSystemsWithDosAttributes, system) != std::end(kSystemsWithDosAttributes);
    if (type == attributes::kUnixFolder || dosFolder)
        return HasContent(header) || !namesFolder;
    return type != 0 && type != attributes::kUnixRegular && type != attributes::kUnixFifo &&
           type != attributes::kUnixSocket;
}

const char* FindFieldMisreading(vyr::ByteRange fields, vyr::ByteRange name, const CentralHeader& header)
{
    for (const vyr::ByteRange path : FindExtraFields(fields, extra_field::kUnicodePathId))
    {
        // Readers differ on which versions they take and on whether the checksum must hold: any other name counts.
        if (path.size() >= extra_field::kUnicodePathName &&
            !std::ranges::equal(path.subspan(extra_field::kUnicodePathName), name))
            return "a Unicode Path field names the entry otherwise";
    }
    const bool namesFolder = !name.empty() && name.back() == '/';
    for (const vyr::ByteRange field : FindExtraFields(fields, extra_field::kArchiveAttributesId))
    {
        const std::optional<ArchiveFieldAttributes> attributes = ReadArchiveAttributes(field, header);
        if (attributes && IsAnotherKind(attributes->external, attributes->system, namesFolder, header))
            return "an attributes field makes the entry a link, a device or a folder where it is a file or has content";
    }
    return nullptr;
}

/// Why the reader that ReaderPaths gives writes an entry over another: bsdtar, unzip and Python's zipfile in that
/// order, each writing some names otherwise than stored.
const char* Reason(std::optional<std::size_t> reader)
{
    static constexpr const char* kReasons[] = {
        "bsdtar writes the name, composed, where it writes another entry or another's name says",
        "unzip writes the name, out of its code page, where it writes another entry or another's name says",
        "Python's zipfile writes the name, as code page 437, where it writes another entry or another's name says",
    };
    if (!reader)
        return nullptr;
    if (*reader == ReaderPaths::kStoredTwice)
        return "two entries have one name, and readers write one over the other";
    return kReasons[*reader];
}

} // namespace

void WrittenPaths::Expect(vyr::ByteRange name) const noexcept
{
    paths_.Expect(AsPath(vyr::AsText(name)));
}

const char* WrittenPaths::Add(vyr::ByteRange name, const CentralHeader& header)
{
    const bool folder = !name.empty() && name.back() == '/';
    // Every reader writes "./a.txt" where "a.txt" says.
    const std::optional<std::string> dotless = WithoutDotParts(AsPath(vyr::AsText(name)));
    if (dotless)
        name = vyr::AsBytes(std::string_view(*dotless));
    const std::string_view stored = AsPath(vyr::AsText(name));
    // No reader writes an ASCII name otherwise.
    if (!IsBeyondAscii(name))
    {
        const std::array<std::string_view, 3> written = {stored, stored, stored};
        return Reason(paths_.Add(header.position, stored, written, folder));
    }
    const bool flagged = (header.flags & kFlagUtf8) != 0;
    const std::optional<vyr::Bytes> composed = flagged ? std::optional(ComposeUtf8(name)) : std::nullopt;
    const std::optional<vyr::Bytes> translated = NameAsUnzipWrites(name, header.madeBy, header.externalAttributes);
    const std::optional<vyr::Bytes> decoded = flagged ? std::nullopt : std::optional(DecodeCodePage437(name));
    const auto pathOf = [stored](const std::optional<vyr::Bytes>& written) {
        return written ? AsPath(vyr::AsText(*written)) : stored;
    };
    const std::array<std::string_view, 3> written = {pathOf(composed), pathOf(translated), pathOf(decoded)};
    return Reason(paths_.Add(header.position, stored, written, folder));
}

const char* FindMisreading(IStreamReader& directory, IStreamReader& records, const CentralHeader& header,
                           std::uint64_t archiveStart, WrittenPaths& paths)
{
    const std::optional<vyr::Bytes> name = ReadName(directory, header);
    if (!name)
        return "the name lies outside the file";
    paths.Expect(*name);
    if (const char* found = FindNameMisreading(*name))
        return found;
    if (const char* found = FindTextMisreading(*name))
        return found;
    // Readers make a folder of a name that ends with a slash, and drop its content.
    const bool namesFolder = !name->empty() && name->back() == '/';
    if (namesFolder && HasContent(header))
        return "a folder's name holds content";
    if (IsAnotherKind(header.externalAttributes, MadeOn(header.madeBy), namesFolder, header))
        return "the external attributes make the entry a link, a device or a folder where it is a file or has content";
    const vyr::Bytes fields = ReadUpTo(directory, header.ExtraPosition(), header.extraLength);
    if (const char* found = FindFieldMisreading(fields, *name, header))
        return found;
    // Each record and each run of fields is read once, for every rule that goes by it.
    const std::optional<LocalRecord> record = ReadLocalRecord(records, header, archiveStart);
    const vyr::Bytes localFields = record ? ReadUpTo(records, record->extraPosition,
                                                     LoadLe<std::uint16_t>(record->header, local_header::kExtraLength))
                                          : vyr::Bytes{};
    if (const char* found = FindSecondReading(directory, records, header, {fields, record, localFields}))
        return found;

    // Those who read from the start know the entry by its local header alone.
    if (!record)
        return paths.Add(*name, header);
    const auto localNameLength = LoadLe<std::uint16_t>(record->header, local_header::kNameLength);
    const vyr::Bytes localName = ReadUpTo(records, record->extraPosition - localNameLength, localNameLength);
    if (localName != *name)
        return "the local header names the entry otherwise";
    // bsdtar, from a file as from a pipe, composes the name where the local header's UTF-8 flag is set, 7z writes the
    // entry empty where the two headers differ on the flag, and Python's zipfile refuses it. An ASCII name reads alike.
    const bool localFlagged = (LoadLe<std::uint16_t>(record->header, local_header::kFlags) & kFlagUtf8) != 0;
    if (localFlagged != ((header.flags & kFlagUtf8) != 0) && IsBeyondAscii(*name))
        return "the local header's UTF-8 flag differs from the central one's";
    if (const char* found = FindFieldMisreading(localFields, *name, header))
        return found;
    return paths.Add(*name, header);
}

const char* FindMisreadEntry(IStreamReader& directory, IStreamReader& records, std::uint64_t begin, std::uint64_t end,
                             std::uint64_t archiveStart)
{
    WrittenPaths paths;
    for (std::uint64_t position = begin; position < end;)
    {
        const auto signature = ReadRecord<sizeof(uint32_t)>(directory, position);
        std::optional<CentralHeader> header = ReadCentralHeader(directory, position);
        if (!signature || LoadLe<uint32_t>(*signature) != central_header::kSignature || !header)
            return "the directory holds another record than a central header";
        ResolveZip64Markers(directory, *header);
        if (const char* found = FindMisreading(directory, records, *header, archiveStart, paths))
            return found;
        position = header->End();
    }
    return nullptr;
}

} // namespace filesystem_services::authenticode::zip
