// The paths to which the readers of an archive write its entries, where one reader may write two entries to one file.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
    /// Written as stored, but for a "." part that another part follows, which every reader drops ("./a.txt" and
    /// "sub/./a.txt" are written as "a.txt" and "sub/a.txt"), and the folder "." itself, which names the folder they
    /// extract to.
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

/// The path, whose parts a slash ends, as readers write it where ReadParts finds it AsStored: without its "." parts;
/// none where it has none.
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

    /// Tells the entry at `entry` (a position that no other entry has), stored under the path `stored`, which reader
    /// `r` writes to `written[r]`. Gives the reader that writes it over another entry told before, or kStoredTwice,
    /// and tells nothing then; none where no reader does. An entry told again is no other.
    std::optional<std::size_t> Add(std::uint64_t entry, std::string_view stored,
                                   std::span<const std::string_view> written);

private:
    static constexpr std::uint64_t kNobody = UINT64_MAX;

    /// The entries that have a path: the one stored under it, and the one that each reader writes there though its
    /// stored name is another path.
    struct Holders
    {
        std::uint64_t stored = kNobody;
        std::array<std::uint64_t, kMostReaders> written = {kNobody, kNobody, kNobody, kNobody};
    };

    /// A path, kept in `text_`, with its hash, which a growing table reuses.
    struct Path
    {
        std::size_t hash = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
        Holders holders;
    };

    static std::size_t HashOf(std::string_view path) noexcept { return std::hash<std::string_view>{}(path); }
    /// The index in `paths_` of the path, if it has been told.
    std::optional<std::size_t> Find(std::string_view path, std::size_t hash) const noexcept;
    /// The holders of the path, which is added when it has not been told.
    Holders& FindOrAdd(std::string_view path, std::size_t hash);
    void Grow();

    /// Every path, one after the other, and an open-addressed table of their indices in `paths_` (plus one; 0 marks a
    /// free slot), at most half full: an archive of many entries tells as many paths, and each costs no allocation of
    /// its own.
    std::string text_;
    std::vector<Path> paths_;
    std::vector<std::uint32_t> slots_;
};

} // namespace filesystem_services::authenticode
