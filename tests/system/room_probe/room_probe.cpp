// What the guard finds in a file of which the bytes from an offset on are room, read from lines on standard input:
//
//     FILE FROM PART
//
// PART 1 makes the file a part that readers write out as a file of its own, searched for every kind that 7z finds in
// a file that it does not recognise; 0 leaves it a signed file's room. Each line is answered with the name of the
// archive found and its offset, or "nothing".
#include "stream_readers.h"
#include "uncovered_room/uncovered_room.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main()
{
    using namespace filesystem_services;
    for (std::string line; std::getline(std::cin, line);)
    {
        std::istringstream fields(line);
        std::string path;
        std::uint64_t from = 0;
        int part = 0;
        if (!(fields >> path >> from >> part))
        {
            std::cerr << "room_probe: expected FILE FROM PART, not: " << line << '\n';
            return 2;
        }
        std::ifstream input(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        UncoveredRoom room;
        if (from < bytes.size())
            room.AddRange(from, bytes.size() - from);
        if (part != 0)
            room.AddFilePart(0, bytes.size());
        detail::MemoryStreamReader reader(bytes);
        UncoveredFinding finding;
        if (vyr::FAILED(room.Find(reader, false, finding)))
        {
            std::cerr << "room_probe: the search of " << path << " failed\n";
            return 2;
        }
        std::cout << GetArchiveName(finding.archive) << '\t' << finding.offset << std::endl;
    }
    return 0;
}
