// Stands in for libFuzzer's main: feeds the given files, and the files of the given folders, to a fuzz target.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::filesystem::path& path)
{
    std::cout << path.string() << std::endl;
    std::vector<uint8_t> input(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(input.data()), std::ssize(input));
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

} // namespace

int main(int argc, char** argv)
{
    for (const std::filesystem::path path : std::vector<char*>(argv + 1, argv + argc))
    {
        if (!std::filesystem::is_directory(path))
        {
            Replay(path);
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path))
            Replay(entry.path());
    }
}
