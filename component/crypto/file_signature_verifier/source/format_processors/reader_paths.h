// The paths to which the readers of an archive write its entries, where one reader may write two entries to one file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace filesystem_services::authenticode {

/// Whether a part of a name starts with a drive letter ("C:"), which bsdtar and unar drop at the start of a name and
/// unar at the start of every other part too: "sub/a:b.txt" is written as "sub/b.txt".
constexpr bool StartsWithDrive(std::string_view part) noexcept
{
    return part.size() >= 2 && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')) &&
           part[1] == ':';
}

/// What readers make of the parts of a stored path, which a slash or a backslash ends, as measured on zip entries and
/// cabinet files (unzip, bsdtar from a file and from a pipe, 7z, unar, BusyBox's unzip, Python's zipfile, jar,
/// cabextract, gcab).
enum class PartsRead
{
    /// Written as stored, but for a "." part that another part follows or that ends a folder's name, which every
    /// reader drops ("./a.txt", "sub/./a.txt" and the folder "sub/./", as zip, bsdtar and jar store "sub/.", are
    /// written as "a.txt", "sub/a.txt" and "sub"; BusyBox's unzip stops with an error at such a folder that it has
    /// just made), and the folder "." itself, which names the folder they extract to.
    AsStored,
    /// Readers drop an empty part, and part ways over a "." that ends a file's name ("sub/." is written as the file
    /// "sub", as "sub/_" or not at all).
    Dropped,
    /// unar drops a drive letter that starts a part.
    WithoutDrive,
    /// Readers drop "..", or write the name above their folder.
    Above,
};

/// How readers take the parts of `path`, a folder's name without the slash that ends it where `folder` says so.
PartsRead ReadParts(std::string_view path, bool folder) noexcept;

/// The path, whose parts a slash ends, as readers write it where ReadParts finds it AsStored: without its "." parts,
/// also one that ends it; none where it has none.
std::optional<std::string> WithoutDotParts(std::string_view path);

/// The paths to which some readers write the entries of one archive, told one entry at a time. An entry is one file
/// over another where one reader writes it where it writes another entry, or where another entry's stored name says;
/// each reader is judged apart, as each extracts the archive by itself.
class ReaderPaths
{
public:
    static constexpr std::size_t kMostReaders = 4;
    /// Of Add: the stored names of two entries are one path.
    static constexpr std::size_t kStoredTwice = kMostReaders;

    ReaderPaths() = default;
    ReaderPaths(const ReaderPaths&) = delete;
    ReaderPaths& operator=(const ReaderPaths&) = delete;

    /// Makes room for `paths` paths at once, where an archive says how many entries it has: the table would otherwise
    /// grow as they are told, and touch its memory anew each time.
    void Reserve(std::size_t paths);

    /// Starts to load where Add would look for `path`, so that it finds that in the cache: a table of many paths is
    /// larger than the cache, and an archive's walk does other work between reading a name and telling it.
    void Expect(std::string_view path) const noexcept;

    /// Tells the entry at `entry` (a position that no other entry has), stored under the path `stored`, which reader
    /// `r` writes to `written[r]`, and which is a `folder` or a file. Gives the reader that writes it over another
    /// entry told before, or kStoredTwice, and tells nothing then; none where no reader does. An entry told again is
    /// no other, and neither is a folder where only folders are: every reader makes one folder of them, and writes
    /// nothing over anything ("d/" beside "./d/").
    std::optional<std::size_t> Add(std::uint64_t entry, std::string_view stored,
                                   std::span<const std::string_view> written, bool folder);

private:
    static constexpr std::uint64_t kNobody = UINT64_MAX;
    using Writers = std::array<std::uint64_t, kMostReaders>;

    /// A path, whose text lies in `blocks_`, with its hash, which a growing table reuses; the entry stored under it,
    /// and those that readers write there though their stored names are other paths. Few paths have the latter, so
    /// they are kept apart, in `writers_`.
    struct Path
    {
        const char* text = nullptr;
        std::size_t hash = 0;
        std::uint64_t stored = kNobody;
        std::uint32_t size = 0;
        /// One more than the index of its entry in `writers_`; 0 where no reader writes another entry there.
        std::uint32_t writers = 0;
        /// Whether every entry told at the path is a folder.
        bool folders = true;
    };

    /// Where a path is in `paths_`, if it has been told, or else the free slot where it would go.
    struct Probe
    {
        std::optional<std::size_t> index;
        std::size_t slot = 0;
    };

    static std::size_t HashOf(std::string_view path) noexcept { return std::hash<std::string_view>{}(path); }
    std::uint64_t WriterOf(const Path& path, std::size_t reader) const noexcept;
    Probe Find(std::string_view path, std::size_t hash) const noexcept;
    /// Adds a path that Find did not find, at the slot that it gave unless the table must grow.
    Path& Insert(std::string_view path, std::size_t hash, std::size_t slot);
    Path& FindOrAdd(std::string_view path, std::size_t hash);
    const char* KeepText(std::string_view path);
    void Grow(std::size_t slots);

    /// The paths' text in blocks that never move, so that a path costs no allocation of its own and none is copied as
    /// more are told.
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
    std::vector<Path> paths_;
    /// An open-addressed table, at most half full, of the paths' indices in `paths_` plus one (0 marks a free slot)
    /// with the high half of their hash above them: a path that has not been told is found absent in the table alone.
    std::vector<std::uint64_t> slots_;
    std::vector<Writers> writers_;
};

} // namespace filesystem_services::authenticode
