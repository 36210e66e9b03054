/*
 * Remembers which archive entry each reader would write to a path, and reports a reader that would
 * write one entry over another. ReadParts and WithoutDotParts work on names alone and touch none
 * of that state. ReaderPaths::Add looks up all the paths of an entry before it records any, so a
 * refused entry changes nothing. Lookups go through a hash table of indices into `paths_`, which
 * Grow rebuilds from the stored hashes without reading any text. Reserve and Expect only save
 * time; Add works without them.
 */
#include "format_processors/reader_paths.h"

#include <vyr/exception.h>

#include <algorithm>
#include <bit>

namespace filesystem_services::authenticode {
namespace {

constexpr std::size_t kFirstSlots = 64;
/// A slot holds a path's index plus one in its low half, so the paths are fewer than that half can count.
constexpr std::size_t kMostPaths = UINT32_MAX - 1;
constexpr std::uint64_t kIndexMask = UINT32_MAX;
constexpr std::uint64_t kTagMask = ~kIndexMask;
/// Most names are tens of bytes long: a block holds a thousand or more.
constexpr std::size_t kTextBlockSize = 64 << 10;

constexpr std::uint64_t SlotTag(std::size_t hash) noexcept
{
    return static_cast<std::uint64_t>(hash) & kTagMask;
}

} // namespace

PartsRead ReadParts(std::string_view path, bool folder) noexcept
{
    PartsRead read = PartsRead::AsStored;
    // Runs on while `begin` equals the size, so that the empty part after a last separator counts:
    // "a/" gives "a" and "", and is Dropped.
    for (std::size_t begin = 0; begin <= path.size();)
    {
        // A byte at a time: find_first_of looks for each byte among the separators, which costs more on every name.
        const std::size_t end = static_cast<std::size_t>(
            std::find_if(path.begin() + static_cast<std::ptrdiff_t>(begin), path.end(),
                         [](char character) { return character == '/' || character == '\\'; }) -
            path.begin());
        const std::string_view part = path.substr(begin, end - begin);
        const bool endsFileName = end == path.size() && !folder;
        if (part == "..")
            return PartsRead::Above;
        // A drive letter outranks a dropped part, whichever comes first: both "a//C:b" and
        // "C:b//a" end as WithoutDrive. Only ".." outranks both, so it returns at once.
        if (StartsWithDrive(part))
            read = PartsRead::WithoutDrive;
        else if ((part.empty() || (part == "." && endsFileName)) && read == PartsRead::AsStored)
            read = PartsRead::Dropped;
        begin = end + 1;
    }
    return read;
}

std::optional<std::string> WithoutDotParts(std::string_view path)
{
    // Most names have none, and cost no copy.
    if (path != "." && !path.starts_with("./") && path.find("/./") == std::string_view::npos && !path.ends_with("/."))
        return std::nullopt;
    std::string written;
    bool first = true;
    for (std::size_t begin = 0; begin <= path.size();)
    {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view part = path.substr(begin, end - begin);
        if (part != ".")
        {
            // A flag, since `written` may still be empty after a first part that is empty: "/./a"
            // must become "/a", not "a".
            if (!first)
                written += '/';
            written += part;
            first = false;
        }
        begin = end + 1;
    }
    return written;
}

void ReaderPaths::Reserve(std::size_t paths)
{
    paths = std::min<std::size_t>(paths, kMostPaths);
    paths_.reserve(paths);
    // At most half full.
    const std::size_t slots = std::bit_ceil(std::max(kFirstSlots, 2 * paths));
    if (slots > slots_.size())
        Grow(slots);
}

void ReaderPaths::Expect(std::string_view path) const noexcept
{
    if (!slots_.empty())
        __builtin_prefetch(&slots_[HashOf(path) & (slots_.size() - 1)]);
}

std::optional<std::size_t> ReaderPaths::Add(std::uint64_t entry, std::string_view stored,
                                            std::span<const std::string_view> written, bool folder)
{
    const auto isOther = [entry](std::uint64_t holder) { return holder != kNobody && holder != entry; };
    // An entry never clashes with itself, nor a folder with a path where only folders have been
    // told.
    const auto clashes = [&isOther, folder](const Path& path, std::uint64_t holder) {
        return isOther(holder) && !(folder && path.folders);
    };
    // Most readers write most names as they are stored, and are handed the stored name itself.
    const auto isStored = [stored](std::string_view path) {
        return (path.data() == stored.data() && path.size() == stored.size()) || path == stored;
    };
    const std::size_t storedHash = HashOf(stored);
    const Probe found = Find(stored, storedHash);
    if (found.index && clashes(paths_[*found.index], paths_[*found.index].stored))
        return kStoredTwice;
    // Two ways to collide for each reader. Either it wrote an earlier entry to this stored path,
    // or the path it writes now is taken, by an entry stored there or by one it wrote there
    // itself. With "a" told first, "./a" written as "a" is caught by the second test; told the
    // other way round, by the first. `written` may hold at most kMostReaders paths, since the
    // reader's number indexes a Writers array.
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (found.index && clashes(paths_[*found.index], WriterOf(paths_[*found.index], reader)))
            return reader;
        if (isStored(written[reader]))
            continue;
        const Probe there = Find(written[reader], HashOf(written[reader]));
        if (there.index && (clashes(paths_[*there.index], paths_[*there.index].stored) ||
                            clashes(paths_[*there.index], WriterOf(paths_[*there.index], reader))))
            return reader;
    }
    // Nothing has been added since the stored path was looked for, so its free slot is still free.
    Path& storedPath = found.index ? paths_[*found.index] : Insert(stored, storedHash, found.slot);
    // This reference must not be used after the next loop starts: FindOrAdd may add to `paths_`
    // and move its elements.
    storedPath.stored = entry;
    storedPath.folders = storedPath.folders && folder;
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (isStored(written[reader]))
            continue;
        Path& path = FindOrAdd(written[reader], HashOf(written[reader]));
        path.folders = path.folders && folder;
        // The row is made on first need and filled with kNobody, so readers that write nothing
        // here do not seem to hold entry 0.
        if (path.writers == 0)
        {
            VYR_CHECK(writers_.size() < kMostPaths, "too many paths");
            writers_.emplace_back().fill(kNobody);
            path.writers = static_cast<std::uint32_t>(writers_.size());
        }
        writers_[path.writers - 1][reader] = entry;
    }
    return std::nullopt;
}

std::uint64_t ReaderPaths::WriterOf(const Path& path, std::size_t reader) const noexcept
{
    return path.writers == 0 ? kNobody : writers_[path.writers - 1][reader];
}

ReaderPaths::Probe ReaderPaths::Find(std::string_view path, std::size_t hash) const noexcept
{
    if (slots_.empty())
        return {};
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = SlotTag(hash);
    // Ends because the table is at most half full, so a free slot always turns up. The low bits of
    // the hash choose where to start; the high half, kept in the slot, rules out most other paths
    // without touching `paths_`.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const std::uint64_t value = slots_[slot];
        if (value == 0)
            return {std::nullopt, slot};
        if ((value & kTagMask) != tag)
            continue;
        const std::size_t index = (value & kIndexMask) - 1;
        const Path& candidate = paths_[index];
        if (candidate.hash == hash && std::string_view(candidate.text, candidate.size) == path)
            return {index, slot};
    }
}

ReaderPaths::Path& ReaderPaths::Insert(std::string_view path, std::size_t hash, std::size_t slot)
{
    VYR_CHECK(paths_.size() < kMostPaths && path.size() <= UINT32_MAX, "too many paths");
    // With 64 slots the 32nd path still fits and the 33rd doubles the table. Growing moves the
    // entries, so the caller's slot is stale and has to be looked for again. An empty table always
    // takes this branch, which is why Find may give slot 0 for it.
    if (2 * (paths_.size() + 1) > slots_.size())
    {
        Grow(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        slot = Find(path, hash).slot;
    }
    paths_.push_back({.text = KeepText(path), .hash = hash, .size = static_cast<std::uint32_t>(path.size())});
    // Comes after the push, when the size is the new index plus one; the value is thus never 0,
    // the mark of a free slot.
    slots_[slot] = SlotTag(hash) | paths_.size();
    return paths_.back();
}

ReaderPaths::Path& ReaderPaths::FindOrAdd(std::string_view path, std::size_t hash)
{
    const Probe probe = Find(path, hash);
    return probe.index ? paths_[*probe.index] : Insert(path, hash, probe.slot);
}

const char* ReaderPaths::KeepText(std::string_view path)
{
    // What is left of the old block is given up, and a path longer than a block gets one of
    // exactly its size. An empty path needs no block: its text may be null, with size 0.
    if (path.size() > left_)
    {
        left_ = std::max(kTextBlockSize, path.size());
        free_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(left_)).get();
    }
    const char* const text = free_;
    std::copy(path.begin(), path.end(), free_);
    free_ += path.size();
    left_ -= path.size();
    return text;
}

void ReaderPaths::Grow(std::size_t slots)
{
    slots_.assign(slots, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < paths_.size(); ++index)
    {
        // The paths are all different, so the first free slot will do and no text is compared.
        // `slots` must be a power of two greater than the number of paths, or the search would not
        // end.
        std::size_t slot = paths_[index].hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = SlotTag(paths_[index].hash) | (index + 1);
    }
}

} // namespace filesystem_services::authenticode
