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

constexpr bool IsSeparator(char character) noexcept
{
    return character == '/' || character == '\\';
}

constexpr bool IsAsciiLetter(char character) noexcept
{
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

/// Why readers write the name elsewhere than it says, or leave out a part of it; null where they do not.
const char* FindPathMisreading(std::string_view name)
{
    if (name.empty() || IsSeparator(name.front()))
        return "readers write the name outside the folder they extract to, or none";
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':')
        return "readers write the name outside the folder they extract to, or without its drive";
    for (std::size_t begin = 0; begin <= name.size();)
    {
        const std::size_t end = std::min(name.find_first_of("/\\", begin), name.size());
        const std::string_view part = name.substr(begin, end - begin);
        if (part == "..")
            return "readers write the name outside the folder they extract to";
        if (part == "." || part.empty())
            return "readers drop a part of the name";
        begin = end + 1;
    }
    return nullptr;
}

bool IsUtf8(std::string_view name)
{
    for (const char* next = name.data(); next != name.data() + name.size();)
    {
        char32_t character = 0;
        const std::size_t used = vyr::text::utf8::decode_code_point(next, name.data() + name.size(), character);
        if (used == 0)
            return false;
        next += used;
    }
    return true;
}

std::string AsPath(std::string_view name)
{
    std::string path(name);
    std::ranges::replace(path, '\\', '/');
    return path;
}

} // namespace

const char* FindMisreadCabinetName(IHashCalculatingReader& reader, std::uint64_t position, std::uint16_t count,
                                   std::uint64_t cabinetSize)
{
    ReaderPaths paths;
    std::array<std::uint8_t, kFileFixedSize + kLongestName + 1> record{};
    for (std::uint16_t index = 0; index < count; ++index)
    {
        if (position >= cabinetSize || cabinetSize - position <= kFileFixedSize)
            return nullptr;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(record.size(), cabinetSize - position));
        if (vyr::FAILED(reader.ReadWithoutHashing(position, vyr::MutableByteRange(record.data(), size))))
            return nullptr;
        const std::string_view rest(reinterpret_cast<const char*>(record.data()) + kFileFixedSize,
                                    size - kFileFixedSize);
        const std::size_t nameEnd = rest.find('\0');
        if (nameEnd == std::string_view::npos)
            return "a name has no end within its bounds, which readers take each in its own way";
        const std::string_view name = rest.substr(0, nameEnd);
        if (const char* found = FindPathMisreading(name))
            return found;
        if (name.find('/') != std::string_view::npos)
            return "cabextract writes a slash in the name as a backslash in a file's name, others as a separator";
        const bool flagged = (vyr::LoadLe<std::uint16_t>(record, kAttributesField) & kNameIsUtf8) != 0;
        const bool beyondAscii = std::ranges::any_of(
            name, [](char byte) { return static_cast<std::uint8_t>(byte) >= kFirstByteBeyondAscii; });
        if (beyondAscii && !IsUtf8(name))
            return "the name is not UTF-8, and readers decode it each in its own way";

        const std::string stored = AsPath(name);
        const vyr::Bytes composed =
            flagged && beyondAscii ? zip::ComposeUtf8(vyr::AsBytes(std::string_view(stored))) : vyr::Bytes();
        const std::array<std::string_view, 1> written = {flagged && beyondAscii ? vyr::AsText(composed)
                                                                                : std::string_view(stored)};
        if (const std::optional<std::size_t> writer = paths.Add(position, stored, written))
            return *writer == ReaderPaths::kStoredTwice
                       ? "two files have one name, and readers write one over the other"
                       : "bsdtar writes the name, composed, where it writes another file or another's name says";
        position += kFileFixedSize + nameEnd + 1;
    }
    return nullptr;
}

} // namespace filesystem_services::authenticode
