/*
 * Walks a cabinet's file table record by record and stops at the first name, or table position,
 * that readers would take in different ways. The header is read first, and the end of the folders
 * worked out from it must match the offset it gives for the files. Each name then passes the path,
 * slash and encoding checks in turn, and what is left goes into one ReaderPaths that lives for the
 * whole walk, so that clashes between files show. Reads go through ReadWithoutHashing, so the walk
 * feeds nothing to the digest. The result is a literal to trace, or null.
 */
#include "format_processors/cab_names.h"

#include "format_processors/reader_paths.h"
#include "format_processors/zip/reader_names.h"

#include <vyr/framework.h>
#include <vyr/text/code_point.h>

#include <algorithm>
#include <array>

namespace filesystem_services::authenticode {
namespace {

// CFFILE: sizes, offset, folder, date, time and attributes, then the name, ended by a NUL.
constexpr std::size_t kFileFixedSize = 16;
constexpr std::size_t kAttributesField = 14;
/// [MS-CAB] 2.4: at most 256 bytes and the NUL.
constexpr std::size_t kLongestName = 256;
constexpr std::uint16_t kNameIsUtf8 = 0x80;
constexpr std::uint8_t kFirstByteBeyondAscii = 0x80;

// CFHEADER, and what follows it up to the files.
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kFilesField = 16;
constexpr std::size_t kFolderCountField = 26;
constexpr std::size_t kFileCountField = 28;
constexpr std::size_t kFlagsField = 30;
constexpr std::uint16_t kPreviousCabinet = 0x0001;
constexpr std::uint16_t kNextCabinet = 0x0002;
constexpr std::uint16_t kReservePresent = 0x0004;
/// The sizes of the header's, each folder's and each data block's reserve areas.
constexpr std::size_t kReserveSizesSize = 4;
constexpr std::size_t kFolderSize = 8;

constexpr bool IsSeparator(char character) noexcept
{
    return character == '/' || character == '\\';
}

/// Why readers write the name elsewhere than it says, or leave out a part of it; null where they do not.
const char* FindPathMisreading(std::string_view name)
{
    // The test for an empty name has to come first, since front() needs a character.
    if (name.empty() || IsSeparator(name.front()))
        return "readers write the name outside the folder they extract to, or none";
    if (StartsWithDrive(name))
        return "readers write the name outside the folder they extract to, or without its drive";
    switch (ReadParts(name, false))
    {
    case PartsRead::Above:
        return "readers write the name outside the folder they extract to";
    case PartsRead::Dropped:
        return "readers drop a part of the name";
    case PartsRead::WithoutDrive:
        return "unar drops the drive letter that starts a part of the name";
    case PartsRead::AsStored:
        break;
    }
    return nullptr;
}

// Decodes one code point after another and keeps none of them; only whether each decodes matters.
// An empty name passes, as the loop never runs.
bool IsUtf8(std::string_view name)
{
    for (const char* next = name.data(); next != name.data() + name.size();)
    {
        char32_t character = 0;
        const std::size_t used = vyr::text::utf8::decode_code_point(next, name.data() + name.size(), character);
        // Zero bytes used means that nothing could be decoded here; going on would also leave
        // `next` in place and the loop without an end.
        if (used == 0)
            return false;
        next += used;
    }
    return true;
}

/// The length of the string that ends with a NUL at `position`, NUL included, where it ends within the cabinet and
/// the longest name.
std::optional<std::size_t> StringLength(IHashCalculatingReader& reader, std::uint64_t position,
                                        std::uint64_t cabinetSize)
{
    std::array<std::uint8_t, kLongestName + 1> bytes{};
    // Must precede the subtraction below, which is unsigned and would wrap for a position beyond
    // the cabinet.
    if (position >= cabinetSize)
        return std::nullopt;
    // Near the end of the cabinet fewer bytes are read: with 10 bytes left, the NUL must be among
    // those 10, not among the usual 257.
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), cabinetSize - position));
    if (vyr::FAILED(reader.ReadWithoutHashing(position, vyr::MutableByteRange(bytes.data(), size))))
        return std::nullopt;
    const auto* const end = std::find(bytes.begin(), bytes.begin() + size, 0);
    if (end == bytes.begin() + size)
        return std::nullopt;
    return static_cast<std::size_t>(end - bytes.begin()) + 1;
}

/// Where the folders end: behind the header, its reserve area, the names of the cabinets before and after this one, and
/// the folders with theirs. cabextract reads the files there, whatever the header says.
std::optional<std::uint64_t> FindFoldersEnd(IHashCalculatingReader& reader, vyr::ByteRange header,
                                            std::uint64_t cabinetSize)
{
    const auto flags = vyr::LoadLe<std::uint16_t>(header, kFlagsField);
    std::uint64_t position = kHeaderSize;
    std::uint64_t folderReserve = 0;
    if ((flags & kReservePresent) != 0)
    {
        std::array<std::uint8_t, kReserveSizesSize> sizes{};
        if (cabinetSize < kHeaderSize + sizes.size() || vyr::FAILED(reader.ReadWithoutHashing(position, sizes)))
            return std::nullopt;
        position += sizes.size() + vyr::LoadLe<std::uint16_t>(sizes);
        // The folder reserve is the single byte at index 2, behind the two-byte size of the
        // header's own reserve.
        folderReserve = sizes[sizeof(std::uint16_t)];
    }
    // Each neighbouring cabinet brings two strings, so there are 0, 2 or 4 to step over. They have
    // no stored length, hence the search for each NUL.
    const int strings = ((flags & kPreviousCabinet) != 0 ? 2 : 0) + ((flags & kNextCabinet) != 0 ? 2 : 0);
    for (int index = 0; index < strings; ++index)
    {
        const std::optional<std::size_t> length = StringLength(reader, position, cabinetSize);
        if (!length)
            return std::nullopt;
        position += *length;
    }
    // With a header reserve of 20, no neighbours and one folder without a reserve, this gives 36 +
    // 4 + 20 + 8 = 68. The sum is not held against the cabinet's size; the caller's loop checks
    // the position before it reads.
    return position + vyr::LoadLe<std::uint16_t>(header, kFolderCountField) * (kFolderSize + folderReserve);
}

std::string AsPath(std::string_view name)
{
    std::string path(name);
    std::ranges::replace(path, '\\', '/');
    return path;
}

} // namespace

const char* FindMisreadCabinetName(IHashCalculatingReader& reader, std::uint64_t cabinetSize)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    if (cabinetSize < kHeaderSize || vyr::FAILED(reader.ReadWithoutHashing(0, header)))
        return nullptr;
    std::uint64_t position = vyr::LoadLe<std::uint32_t>(header, kFilesField);
    const auto count = vyr::LoadLe<std::uint16_t>(header, kFileCountField);
    // An empty optional equals no offset, so folders whose end cannot be found give this answer
    // too.
    if (FindFoldersEnd(reader, header, cabinetSize) != position)
        return "cabextract reads the files right behind the folders, other readers where the header says";
    ReaderPaths paths;
    std::array<std::uint8_t, kFileFixedSize + kLongestName + 1> record{};
    for (std::uint16_t index = 0; index < count; ++index)
    {
        // More than the fixed 16 bytes must remain, so that `rest` below holds at least one byte.
        if (position >= cabinetSize || cabinetSize - position <= kFileFixedSize)
            return nullptr;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(record.size(), cabinetSize - position));
        if (vyr::FAILED(reader.ReadWithoutHashing(position, vyr::MutableByteRange(record.data(), size))))
            return nullptr;
        // The view ends with the bytes just read, not with the buffer: `record` is reused, and
        // behind a short read it still holds the previous file's bytes.
        const std::string_view rest(reinterpret_cast<const char*>(record.data()) + kFileFixedSize,
                                    size - kFileFixedSize);
        const std::size_t nameEnd = rest.find('\0');
        // Either the name is longer than 256 bytes or the cabinet ends before its NUL.
        if (nameEnd == std::string_view::npos)
            return "a name has no end within its bounds, which readers take each in its own way";
        const std::string_view name = rest.substr(0, nameEnd);
        if (const char* found = FindPathMisreading(name))
            return found;
        if (name.find('/') != std::string_view::npos)
            return "cabextract writes a slash in the name as a backslash in a file's name, others as a separator";
        const bool flagged = (vyr::LoadLe<std::uint16_t>(record, kAttributesField) & kNameIsUtf8) != 0;
        // The cast matters where char is signed: 0xE9 would otherwise be negative and pass for
        // ASCII.
        const bool beyondAscii = std::ranges::any_of(
            name, [](char byte) { return static_cast<std::uint8_t>(byte) >= kFirstByteBeyondAscii; });
        // Applies with or without the attribute, which only decides below whether the name is
        // composed.
        if (beyondAscii && !IsUtf8(name))
            return "the name is not UTF-8, and readers decode it each in its own way";

        // Every reader writes ".\a.txt" where "a.txt" says.
        const std::string path = AsPath(name);
        const std::string stored = WithoutDotParts(path).value_or(path);
        // `written` only views these bytes, so `composed` has to stay alive until Add has
        // returned.
        const vyr::Bytes composed =
            flagged && beyondAscii ? zip::ComposeUtf8(vyr::AsBytes(std::string_view(stored))) : vyr::Bytes();
        const std::array<std::string_view, 1> written = {flagged && beyondAscii ? vyr::AsText(composed)
                                                                                : std::string_view(stored)};
        // A cabinet holds files alone.
        if (const std::optional<std::size_t> writer = paths.Add(position, stored, written, false))
            return *writer == ReaderPaths::kStoredTwice
                       ? "two files have one name, and readers write one over the other"
                       : "bsdtar writes the name, composed, where it writes another file or another's name says";
        // Records follow each other without padding: "a.txt" moves the position on by 16 + 5 + 1 =
        // 22 bytes.
        position += kFileFixedSize + nameEnd + 1;
    }
    return nullptr;
}

} // namespace filesystem_services::authenticode
