// Where tests find their inputs, and scratch files for their outputs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

/// A path below the top of the source tree, such as "tests/host/fixtures/root.pem".
std::string SourcePath(std::string_view relative);
/// A path below the build folder, such as "lib/libvyr_crypto.so".
std::string BuildPath(std::string_view relative);
/// A path below the data of Debian's python3-cryptography-vectors.
std::string VectorPath(std::string_view relative);
/// A path below the unpacked packages of tests/data-packages.txt, such as "usr/lib/shim/shimx64.efi.signed".
std::string PackagePath(std::string_view relative);
/// A path below the folder of real signed files: $VYR_SAMPLES, or ../shared/samples beside the source tree.
std::string SamplePath(std::string_view relative);
bool HaveSamples();

#define SKIP_WITHOUT_SAMPLES()                                                                                         \
    if (!::test::HaveSamples())                                                                                        \
    GTEST_SKIP() << "no folder of real signed files at " << ::test::SamplePath("") << "; set VYR_SAMPLES to one"

/// These throw when the file cannot be read or written. Writing makes missing folders.
Bytes ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
/// A fixture folder's record of what each file's own verifier says, verdicts.tsv: for each row below the heading, the
/// file that its first column names and whether its last column says "trusted".
std::vector<std::pair<std::string, bool>> ReadRecordedVerdicts(const std::string& folder);
void WriteFile(const std::string& path, std::span<const uint8_t> content);
void WriteFile(const std::string& path, std::string_view content);
/// The full paths of a folder's entries, sorted.
std::vector<std::string> ListFolder(const std::string& path);
/// Waits, at most as long as the coarsest tick of change times, until any later write to each of the files must change
/// its change time, so that what is kept of the files as they are now can be believed.
void WaitUntilChangesShow(const std::vector<std::string>& paths);

/// A new empty folder that is removed with its content.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + '/' + std::string(name); }

private:
    std::string path_;
};

} // namespace test
