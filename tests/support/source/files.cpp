/*
 * Resolves the folders that tests read from, and reads, writes, lists and cleans up files. The
 * path functions only join names, without a look at the disk, so a missing file shows when it is
 * read. The readers share ReadFile and the writers share one WriteFile, so failures are reported
 * in one place for each.
 */
#include <os/filesystem.h>
#include <support/files.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

namespace fs = std::filesystem;

/// Milliseconds between two looks at the clock while a change time grows old.
constexpr int kChangeTimePoll = 50;

std::string SourcePath(std::string_view relative)
{
    return fs::path(VYR_SOURCE_DIR) / relative;
}

std::string BuildPath(std::string_view relative)
{
    return fs::path(VYR_BINARY_DIR) / relative;
}

std::string VectorPath(std::string_view relative)
{
    return fs::path("/usr/lib/python3/dist-packages/cryptography_vectors") / relative;
}

std::string PackagePath(std::string_view relative)
{
    return fs::path(VYR_SOURCE_DIR) / "build/packages" / relative;
}

// The variable wins whenever it is set. Without it, a source tree at "/a/b" leads to
// "/a/shared/samples".
std::string SamplePath(std::string_view relative)
{
    const char* folder = std::getenv("VYR_SAMPLES");
    return (folder ? fs::path(folder) : fs::path(VYR_SOURCE_DIR).parent_path() / "shared/samples") / relative;
}

bool HaveSamples()
{
    return fs::is_directory(SamplePath(""));
}

Bytes ReadFile(const std::string& path)
{
    // Throws by itself when the file does not exist.
    Bytes content(fs::file_size(path));
    // Asks for exactly the measured size, so a file that has shrunk since counts as a failure. An
    // empty file reads zero bytes and succeeds.
    if (!std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(content.data()), std::ssize(content)))
        throw std::runtime_error("cannot read " + path);
    return content;
}

std::string ReadText(const std::string& path)
{
    const Bytes content = ReadFile(path);
    return {content.begin(), content.end()};
}

std::vector<std::pair<std::string, bool>> ReadRecordedVerdicts(const std::string& folder)
{
    std::vector<std::pair<std::string, bool>> verdicts;
    std::istringstream table(ReadText(folder + "/verdicts.tsv"));
    std::string line;
    // Drops the heading.
    std::getline(table, line);
    // The tab in the suffix makes the last column match as a whole: "untrusted" does not count as
    // trusted.
    while (std::getline(table, line))
        verdicts.emplace_back(line.substr(0, line.find('\t')), line.ends_with("\ttrusted"));
    return verdicts;
}

void WriteFile(const std::string& path, std::span<const uint8_t> content)
{
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

void WriteFile(const std::string& path, std::string_view content)
{
    // Made absolute first, because a bare file name has an empty parent path, which cannot be
    // created.
    fs::create_directories(fs::absolute(path).parent_path());
    // Replaces earlier content. The flush brings out errors that would otherwise show only in the
    // stream's destructor, where they are lost.
    if (!std::ofstream(path, std::ios::binary).write(content.data(), std::ssize(content)).flush())
        throw std::runtime_error("cannot write " + path);
}

// Files are waited for one after another, but the time spent on one also ages the rest, so the
// waits do not add up.
void WaitUntilChangesShow(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
    {
        os::FileInfo info;
        if (os::Inspect(path, info) != os::Error::None)
            throw std::runtime_error("cannot inspect " + path);
        // The file's times stay as read above; only the clock is read anew on each round.
        while (!os::ChangeTimeTellsLaterChanges(info, os::ChangeClockNanoseconds()))
            std::this_thread::sleep_for(std::chrono::milliseconds(kChangeTimePoll));
    }
}

// Covers the folder itself, not what lies in its subfolders. The iterator's order is unspecified,
// hence the sort, on which ReadPkitsCases relies for its own order.
std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(path))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

TempFolder::TempFolder() : path_(fs::temp_directory_path() / "vyr-test-XXXXXX")
{
    // mkdtemp replaces the six X in place, so path_ holds the real name from here on.
    if (!mkdtemp(path_.data()))
        throw std::runtime_error("cannot create " + path_);
}

TempFolder::~TempFolder()
{
    // The overload with an error code does not throw, which a destructor must not do; a folder
    // that cannot be removed stays behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace test
