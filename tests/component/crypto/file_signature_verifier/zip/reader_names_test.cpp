// Names as readers write them, measured by running the readers.
#include "format_processors/zip/reader_names.h"

#include <support/command.h>
#include <support/files.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {
namespace {

using filesystem_services::authenticode::zip::ComposeUtf8;

void AppendLe(Bytes& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// An archive of empty stored entries of these names, each under the UTF-8 flag.
Bytes ArchiveOf(const std::vector<std::string>& names)
{
    Bytes records;
    Bytes directory;
    for (const std::string& name : names)
    {
        const std::size_t offset = records.size();
        // Signature, version, UTF-8 flag, then stored, time and date, checksum and sizes of nothing; name length, no
        // extra field.
        AppendLe(records, 0x04034B50, 4);
        AppendLe(records, 20, 2);
        AppendLe(records, 0x800, 2);
        records.resize(records.size() + 18);
        AppendLe(records, name.size(), 2);
        AppendLe(records, 0, 2);
        records.insert(records.end(), name.begin(), name.end());
        AppendLe(directory, 0x02014B50, 4);
        AppendLe(directory, 0x0314, 2);
        AppendLe(directory, 20, 2);
        AppendLe(directory, 0x800, 2);
        directory.resize(directory.size() + 18);
        AppendLe(directory, name.size(), 2);
        directory.resize(directory.size() + 8);
        AppendLe(directory, 0100644U << 16, 4);
        AppendLe(directory, offset, 4);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    Bytes archive = records;
    archive.insert(archive.end(), directory.begin(), directory.end());
    AppendLe(archive, 0x06054B50, 4);
    AppendLe(archive, 0, 4);
    AppendLe(archive, names.size(), 2);
    AppendLe(archive, names.size(), 2);
    AppendLe(archive, directory.size(), 4);
    AppendLe(archive, records.size(), 4);
    AppendLe(archive, 0, 2);
    return archive;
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
// classes but not past one of its own class or higher, nor past marks out of their order: each of some thousands of
// names of starters and marks in random order, the marks' classes mixed, is written by bsdtar as ComposeUtf8 says.
TEST(ReaderNames, ComposeAsBsdtarWritesThem)
{
    constexpr std::array<char32_t, 36> kStarters = {
        'a',    'e',    'o',    'u',    'A',    'O',    'n',    'x',    's',    'g',    0x00E9, 0x00EA,
        0x1EB9, 0x00C5, 0x01B0, 0x03B1, 0x0433, 0x0627, 0x0648, 0x0928, 0x09C7, 0x0B47, 0x0BC6, 0x1025,
        0x304B, 0x30CF, 0x1100, 0xAC00, 0x0F40, 0x05D0, 0x0915, 0x0B92, 0x1161, 0x11A8, 0x0B3E, 0x09BE};
    constexpr std::array<char32_t, 24> kMarks = {0x0300, 0x0301, 0x0302, 0x0303, 0x0306, 0x0307, 0x0308, 0x030A,
                                                 0x031B, 0x0323, 0x0326, 0x0327, 0x0328, 0x0331, 0x0338, 0x0345,
                                                 0x0315, 0x035B, 0x0653, 0x093C, 0x09D7, 0x3099, 0x0F71, 0x05B0};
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

} // namespace
} // namespace test
