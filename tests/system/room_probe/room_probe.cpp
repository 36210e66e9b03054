// What the guard finds in a file of which the bytes from an offset on are room, read from lines on standard input:
//
//     FILE FROM PART
//     FILE FROM PART TIME-AT WIDTH FIRST COUNT
//
// PART 1 makes the file a part that readers write out as a file of its own, searched for every kind that 7z finds in
// a file that it does not recognise; 0 leaves it a signed file's room; 2 a zip-based signed file's, whose own local
// headers 7z -tzip reads as its directory names them (UncoveredRoom::OpensAs). Each line is answered with the name of
// the archive found and its offset, or "nothing". The second form writes each second from FIRST (seconds since 1970)
// on, COUNT of them, into the time at TIME-AT, as an ASN.1 UTCTime's text (WIDTH 13) or a GeneralizedTime's (15), and
// searches the file with each: it answers with the number of seconds at which the guard finds anything, then the first
// hundred of them, each as its count of seconds from FIRST. Two more forms:
//
//     FILE rooms PART-BEGIN PART-END BEGIN END [BEGIN END]...
//     kinds
//
// The first searches the file with the given ranges as its room, and the bytes from PART-BEGIN to PART-END as a part
// that readers write out (none where the two are equal); it is answered as the first form is. The second answers with
// a line for each kind of the guard's table, in its order: the kind's name, then the name of each archive that its
// detectors find.
#include "stream_readers.h"
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/uncovered_room.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace filesystem_services;

/// What PART says the file is.
enum class FileKind : std::uint8_t
{
    Signed,
    Part,
    ZipBased,
};

bool Search(const std::vector<std::uint8_t>& bytes, std::uint64_t from, FileKind kind, UncoveredFinding& finding)
{
    UncoveredRoom room;
    if (from < bytes.size())
        room.AddRange(from, bytes.size() - from);
    if (kind == FileKind::Part)
        room.AddFilePart(0, bytes.size());
    if (kind == FileKind::ZipBased)
        room.OpensAs(UncoveredArchive::ZipLocalHeader);
    detail::MemoryStreamReader reader(bytes);
    return !vyr::FAILED(room.Find(reader, false, finding));
}

/// Searches the file with `ranges` as its room and `part` as a part that readers write out, where it is not empty.
bool SearchRooms(const std::vector<std::uint8_t>& bytes, StreamSpan part, const std::vector<StreamSpan>& ranges,
                 UncoveredFinding& finding)
{
    UncoveredRoom room;
    for (const StreamSpan& range : ranges)
        room.AddRange(range.begin, range.end - range.begin);
    if (part.begin < part.end)
        room.AddFilePart(part.begin, part.end - part.begin);
    detail::MemoryStreamReader reader(bytes);
    return !vyr::FAILED(room.Find(reader, false, finding));
}

/// A line for each kind of the guard's table: its name and the archives that its detectors find.
void ListKinds()
{
    namespace kinds = file_signature_verifier::detail;
    for (const kinds::ArchiveKind* kind : kinds::GetArchiveKinds())
    {
        std::vector<UncoveredArchive> archives;
        for (const kinds::SignedArchiveDetector& detector : kind->detectors)
        {
            if (std::find(archives.begin(), archives.end(), detector.archive) == archives.end())
                archives.push_back(detector.archive);
        }
        std::cout << kind->name;
        for (const UncoveredArchive archive : archives)
            std::cout << '\t' << GetArchiveName(archive);
        std::cout << std::endl;
    }
}

/// Answers a line of the rooms form, whose fields behind the file's path are `fields`: false where it is not one.
bool AnswerRooms(const std::string& path, std::istringstream& fields)
{
    StreamSpan part;
    if (!(fields >> part.begin >> part.end) || part.begin > part.end)
        return false;
    std::vector<StreamSpan> ranges;
    for (StreamSpan range; fields >> range.begin >> range.end;)
    {
        if (range.begin > range.end)
            return false;
        ranges.push_back(range);
    }
    std::ifstream input(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    UncoveredFinding finding;
    if (!SearchRooms(bytes, part, ranges, finding))
    {
        std::cerr << "room_probe: the search of " << path << " failed\n";
        std::exit(2);
    }
    std::cout << GetArchiveName(finding.archive) << '\t' << finding.offset << std::endl;
    return true;
}

/// The time as the text of an ASN.1 UTCTime (YYMMDDhhmmssZ) or GeneralizedTime (YYYYMMDDhhmmssZ).
std::string TimeText(std::time_t time, std::size_t width)
{
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &parts);
    // A UTCTime gives the year in its last two digits.
    return std::string(text).substr(width == 13 ? 2 : 0);
}

} // namespace

int main()
{
    for (std::string line; std::getline(std::cin, line);)
    {
        if (line == "kinds")
        {
            ListKinds();
            continue;
        }
        std::istringstream fields(line);
        std::string path;
        std::string form;
        if (fields >> path >> form && form == "rooms")
        {
            if (AnswerRooms(path, fields))
                continue;
            std::cerr << "room_probe: expected FILE rooms PART-BEGIN PART-END BEGIN END..., not: " << line << '\n';
            return 2;
        }
        std::uint64_t from = 0;
        int part = 0;
        fields = std::istringstream(line);
        if (!(fields >> path >> from >> part) || part < 0 || part > static_cast<int>(FileKind::ZipBased))
        {
            std::cerr << "room_probe: expected FILE FROM PART, not: " << line << '\n';
            return 2;
        }
        std::ifstream input(path, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        std::size_t timeAt = 0;
        std::size_t width = 0;
        std::time_t first = 0;
        std::uint64_t count = 0;
        if (!(fields >> timeAt >> width >> first >> count))
        {
            UncoveredFinding finding;
            if (!Search(bytes, from, static_cast<FileKind>(part), finding))
            {
                std::cerr << "room_probe: the search of " << path << " failed\n";
                return 2;
            }
            std::cout << GetArchiveName(finding.archive) << '\t' << finding.offset << std::endl;
            continue;
        }
        if ((width != 13 && width != 15) || timeAt + width > bytes.size())
        {
            std::cerr << "room_probe: no time of " << width << " bytes at " << timeAt << " in " << path << '\n';
            return 2;
        }
        std::uint64_t found = 0;
        std::string seconds;
        for (std::uint64_t second = 0; second < count; ++second)
        {
            const std::string text = TimeText(first + static_cast<std::time_t>(second), width);
            std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(timeAt));
            UncoveredFinding finding;
            if (!Search(bytes, from, static_cast<FileKind>(part), finding))
            {
                std::cerr << "room_probe: the search of " << path << " at " << text << " failed\n";
                return 2;
            }
            constexpr std::uint64_t kMostTold = 100;
            if (finding.archive != UncoveredArchive::None && found++ < kMostTold)
                seconds += '\t' + std::to_string(second);
        }
        std::cout << found << seconds << std::endl;
    }
    return 0;
}
