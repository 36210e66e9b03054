// Names as readers write them, measured by running the readers.
#include "format_processors/zip/entry_reading.h"
#include "format_processors/zip/reader_names.h"

#include <support/command.h>
#include <support/files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace test {
namespace {

using filesystem_services::authenticode::zip::ComposeUtf8;
using filesystem_services::authenticode::zip::NameAsUnzipWrites;

void AppendLe(Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Entry
{
    std::string name;
    /// The version made by, the system in its high byte.
    std::uint16_t madeBy = 0x0314;
    std::uint16_t flags = 0x800;
    std::uint32_t external = 0100644U << 16;
};

/// An archive of empty stored entries, each under the UTF-8 flag unless it says otherwise.
Bytes ArchiveOf(const std::vector<Entry>& entries)
{
    Bytes records;
    Bytes directory;
    for (const Entry& entry : entries)
    {
        const std::string& name = entry.name;
        const std::size_t offset = records.size();
        // Signature, version, flags, then stored, time and date, checksum and sizes of nothing; name length, no extra
        // field.
        AppendLe(records, 0x04034B50, 4);
        AppendLe(records, 20, 2);
        AppendLe(records, entry.flags, 2);
        records.resize(records.size() + 18);
        AppendLe(records, name.size(), 2);
        AppendLe(records, 0, 2);
        records.insert(records.end(), name.begin(), name.end());
        AppendLe(directory, 0x02014B50, 4);
        AppendLe(directory, entry.madeBy, 2);
        AppendLe(directory, 20, 2);
        AppendLe(directory, entry.flags, 2);
        directory.resize(directory.size() + 18);
        AppendLe(directory, name.size(), 2);
        directory.resize(directory.size() + 8);
        AppendLe(directory, entry.external, 4);
        AppendLe(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    Bytes archive = records;
    archive.insert(archive.end(), directory.begin(), directory.end());
    AppendLe(archive, 0x06054B50, 4);
    AppendLe(archive, 0, 4);
    AppendLe(archive, entries.size(), 2);
    AppendLe(archive, entries.size(), 2);
    AppendLe(archive, directory.size(), 4);
    AppendLe(archive, records.size(), 4);
    AppendLe(archive, 0, 2);
    return archive;
}

Bytes ArchiveOf(const std::vector<std::string>& names)
{
    std::vector<Entry> entries;
    for (const std::string& name : names)
        entries.push_back({name});
    return ArchiveOf(entries);
}

std::string Utf8(char32_t character)
{
    std::string text;
    if (character < 0x80)
        text += static_cast<char>(character);
    else if (character < 0x800)
        text += {static_cast<char>(0xC0 | character >> 6), static_cast<char>(0x80 | (character & 0x3F))};
    else if (character < 0x10000)
        text += {static_cast<char>(0xE0 | character >> 12), static_cast<char>(0x80 | (character >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (character & 0x3F))};
    else
        text += {static_cast<char>(0xF0 | character >> 18), static_cast<char>(0x80 | (character >> 12 & 0x3F)),
                 static_cast<char>(0x80 | (character >> 6 & 0x3F)), static_cast<char>(0x80 | (character & 0x3F))};
    return text;
}

// bsdtar composes a name under the UTF-8 flag in its stored order, a mark with the last starter past marks of lower
// classes but not past one of its own class or higher, nor past marks out of their order, by the characters of Unicode
// 6.0 alone, taking a mark of a later version for a starter and composing no character of one: each of some thousands
// of names of starters and marks in random order, the marks' classes mixed and some of versions from 6.1 to 14.0, is
// written by bsdtar as ComposeUtf8 says.
TEST(ReaderNames, ComposeAsBsdtarWritesThem)
{
    // Of the later versions: Chakma's U+11131 (6.1), which composes with U+11127 into U+1112E, and Grantha's U+11347
    // (7.0), with U+1133E into U+1134B.
    constexpr std::array<char32_t, 38> kStarters = {
        'a',    'e',    'o',    'u',    'A',    'O',    'n',    'x',    's',    'g',    0x00E9,  0x00EA, 0x1EB9,
        0x00C5, 0x01B0, 0x03B1, 0x0433, 0x0627, 0x0648, 0x0928, 0x09C7, 0x0B47, 0x0BC6, 0x1025,  0x304B, 0x30CF,
        0x1100, 0xAC00, 0x0F40, 0x05D0, 0x0915, 0x0B92, 0x1161, 0x11A8, 0x0B3E, 0x09BE, 0x11131, 0x11347};
    // Of the later versions: U+1AB0 and U+1ABD (7.0, classes 230 and 220), U+08D4 (9.0, 230), U+0898 (14.0, 230),
    // U+11127 (6.1, 0), U+1133E (7.0, 0).
    constexpr std::array<char32_t, 30> kMarks = {0x0300, 0x0301, 0x0302, 0x0303, 0x0306,  0x0307, 0x0308, 0x030A,
                                                 0x031B, 0x0323, 0x0326, 0x0327, 0x0328,  0x0331, 0x0338, 0x0345,
                                                 0x0315, 0x035B, 0x0653, 0x093C, 0x09D7,  0x3099, 0x0F71, 0x05B0,
                                                 0x1AB0, 0x1ABD, 0x08D4, 0x0898, 0x11127, 0x1133E};
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245U + 12345U;
        return (state >> 8) % below;
    };
    std::vector<std::string> names;
    std::vector<std::string> stored;
    for (int index = 0; index < 3000; ++index)
    {
        std::string name;
        for (std::uint32_t run = next(3) + 1; run != 0; --run)
        {
            name += Utf8(kStarters[next(kStarters.size())]);
            for (std::uint32_t marks = next(5); marks != 0; --marks)
                name += Utf8(kMarks[next(kMarks.size())]);
        }
        stored.push_back(name);
        names.push_back(std::to_string(index) + "/" + name);
    }
    TempFolder folder;
    WriteFile(folder / "names.zip", ArchiveOf(names));
    RunShell("mkdir " + folder / "out" + " && cd " + folder / "out" + " && bsdtar -xf ../names.zip");
    for (std::size_t index = 0; index < stored.size(); ++index)
    {
        const std::string inside = folder / "out/" + std::to_string(index);
        const std::vector<std::string> written = ListFolder(inside);
        const vyr::Bytes composed = ComposeUtf8(vyr::Bytes(stored[index].begin(), stored[index].end()));
        ASSERT_EQ(written.size(), 1U) << inside;
        EXPECT_EQ(written.front().substr(inside.size() + 1), std::string(composed.begin(), composed.end()))
            << stored[index];
    }
}

// Debian's unzip translates a name out of its code page by the system and the version that made the entry and by
// whether its external attributes hold a Unix mode, whatever its UTF-8 flag: each system and version with and without
// a mode, a name of one byte beyond ASCII, and each byte beyond ASCII under each kind of system, with and without the
// flag, is written by unzip as NameAsUnzipWrites says.
TEST(ReaderNames, TranslateAsUnzipWritesThem)
{
    std::vector<Entry> entries;
    std::vector<std::string> stored;
    const auto add = [&](std::uint16_t madeBy, std::uint16_t flags, std::uint32_t external, std::uint8_t byte) {
        const std::string prefix = std::to_string(entries.size()) + "-";
        stored.push_back(prefix + static_cast<char>(byte));
        entries.push_back({stored.back(), madeBy, flags, external});
    };
    constexpr std::uint32_t kUnixMode = 0100644U << 16;
    constexpr std::uint32_t kDosArchive = 0x20;
    for (unsigned system = 0; system < 0x100; ++system)
    {
        for (unsigned version = 0; version < 0x100; ++version)
        {
            // Every version of the systems that unzip translates for, and some of the others.
            if (system == 0 || system == 6 || system == 11 || version % 15 == 0)
            {
                add(static_cast<std::uint16_t>(system << 8 | version), 0, kUnixMode, 0x82);
                add(static_cast<std::uint16_t>(system << 8 | version), 0, kDosArchive, 0x82);
            }
        }
    }
    for (const std::uint16_t madeBy : {0x0014, 0x0019, 0x0314, 0x0614, 0x0B32, 0x0B14})
    {
        for (const std::uint16_t flags : {0, 0x800})
        {
            for (unsigned byte = 0x80; byte < 0x100; ++byte)
                add(madeBy, flags, kUnixMode, static_cast<std::uint8_t>(byte));
        }
    }
    TempFolder folder;
    WriteFile(folder / "names.zip", ArchiveOf(entries));
    RunShell("mkdir " + folder / "out" + " && cd " + folder / "out" + " && unzip -qq ../names.zip");
    std::vector<std::string> written;
    for (const std::string& path : ListFolder(folder / "out"))
        written.push_back(path.substr((folder / "out").size() + 1));
    std::vector<std::string> expected;
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        const Entry& entry = entries[index];
        const vyr::Bytes name(entry.name.begin(), entry.name.end());
        const vyr::Bytes translated = NameAsUnzipWrites(name, entry.madeBy, entry.external);
        expected.emplace_back(translated.begin(), translated.end());
    }
    std::ranges::sort(written);
    std::ranges::sort(expected);
    std::vector<std::string> missed;
    std::ranges::set_symmetric_difference(written, expected, std::back_inserter(missed));
    EXPECT_EQ(written.size(), entries.size());
    EXPECT_TRUE(missed.empty()) << missed.size() << " names differ, the first " << missed.front();
}

// unzip writes "ſ.txt" (U+017F, 0xC5 0xBF) from MS-DOS as "++.txt", where an ASCII entry's stored name says, in either
// order; from Unix it writes it as stored, and both stay apart. An entry told again is no other.
TEST(ReaderNames, AnAsciiNameIsWhereAnotherIsWritten)
{
    using filesystem_services::authenticode::zip::CentralHeader;
    using filesystem_services::authenticode::zip::WrittenPaths;
    const std::string longS = "\xC5\xBF.txt";
    const std::string plus = "++.txt";
    const auto add = [](WrittenPaths& paths, const std::string& name, std::uint64_t position, std::uint16_t madeBy) {
        CentralHeader header;
        header.position = position;
        header.madeBy = madeBy;
        header.flags = 0x800;
        return paths.Add(vyr::AsBytes(std::string_view(name)), header);
    };
    for (const bool translatedFirst : {true, false})
    {
        WrittenPaths paths;
        const auto& [first, second] = translatedFirst ? std::pair(longS, plus) : std::pair(plus, longS);
        EXPECT_EQ(add(paths, first, 1, 0x0014), nullptr);
        EXPECT_EQ(add(paths, first, 1, 0x0014), nullptr);
        EXPECT_NE(add(paths, second, 2, 0x0014), nullptr) << translatedFirst;
    }
    WrittenPaths paths;
    EXPECT_EQ(add(paths, longS, 1, 0x0314), nullptr);
    EXPECT_EQ(add(paths, plus, 2, 0x0314), nullptr);
}

// Every reader makes one folder of folders of one path, whatever "." parts they have ("a/./", as zip, bsdtar and jar
// store "a/."), while a folder and a file of one path, or two files, are one written over the other.
TEST(ReaderNames, MakeOneFolderOfFoldersOfOnePath)
{
    using filesystem_services::authenticode::zip::CentralHeader;
    using filesystem_services::authenticode::zip::WrittenPaths;
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"d/", "./d/", false}, {"d/", "d/", false},      {"a/", "a/./", false},  {"./a/./", "a/", false},
        {"a", "a/./", true},   {"a/./", "a", true},      {"./d/f", "d/f", true}, {"d/", "./d", true},
        {"d", "./d/", true},   {"d/./f", "./d/f", true},
    };
    for (const auto& [first, second, overwritten] : cases)
    {
        WrittenPaths paths;
        CentralHeader header;
        header.position = 1;
        EXPECT_EQ(paths.Add(vyr::AsBytes(std::string_view(first)), header), nullptr);
        header.position = 2;
        EXPECT_EQ(paths.Add(vyr::AsBytes(std::string_view(second)), header) != nullptr, overwritten)
            << first << " and " << second;
    }
}

std::string WithoutSpace(std::string text)
{
    std::erase_if(text, [](char character) { return std::isspace(static_cast<unsigned char>(character)) != 0; });
    return text;
}

// The tables by which names are composed are those that the generator makes of the Unicode data that Debian ships,
// whatever their layout.
TEST(ReaderNames, ComposeByTheTablesOfTheGenerator)
{
    const CommandResult made = RunShell(SourcePath("scripts/make-unicode-tables"));
    ASSERT_EQ(made.status, 0);
    EXPECT_EQ(WithoutSpace(made.output),
              WithoutSpace(ReadText(SourcePath("component/crypto/file_signature_verifier/source/format_processors/zip/"
                                               "unicode_tables.h"))));
}

} // namespace
} // namespace test
