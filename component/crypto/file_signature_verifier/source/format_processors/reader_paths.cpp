#include "format_processors/reader_paths.h"

#include <vyr/exception.h>

#include <algorithm>

namespace filesystem_services::authenticode {

PartsRead ReadParts(std::string_view path, bool folder) noexcept
{
    PartsRead read = PartsRead::AsStored;
    for (std::size_t begin = 0; begin <= path.size();)
    {
        const std::size_t end = std::min(path.find_first_of("/\\", begin), path.size());
        const std::string_view part = path.substr(begin, end - begin);
        const bool endsFileName = end == path.size() && !(folder && begin == 0);
        if (part == "..")
            return PartsRead::Above;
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
    if (path != "." && !path.starts_with("./") && path.find("/./") == std::string_view::npos)
        return std::nullopt;
    std::string written;
    bool first = true;
    for (std::size_t begin = 0; begin <= path.size();)
    {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view part = path.substr(begin, end - begin);
        if (part != ".")
        {
            if (!first)
                written += '/';
            written += part;
            first = false;
        }
        begin = end + 1;
    }
    return written;
}

std::optional<std::size_t> ReaderPaths::Add(std::uint64_t entry, std::string_view stored,
                                            std::span<const std::string_view> written)
{
    const auto isOther = [entry](std::uint64_t holder) { return holder != kNobody && holder != entry; };
    // Most readers write most names as they are stored, and are handed the stored name itself.
    const auto isStored = [stored](std::string_view path) {
        return (path.data() == stored.data() && path.size() == stored.size()) || path == stored;
    };
    const std::size_t storedHash = HashOf(stored);
    const std::optional<std::size_t> found = Find(stored, storedHash);
    if (found && isOther(paths_[*found].holders.stored))
        return kStoredTwice;
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (found && isOther(paths_[*found].holders.written[reader]))
            return reader;
        if (isStored(written[reader]))
            continue;
        const std::optional<std::size_t> there = Find(written[reader], HashOf(written[reader]));
        if (there && (isOther(paths_[*there].holders.stored) || isOther(paths_[*there].holders.written[reader])))
            return reader;
    }
    if (found)
        paths_[*found].holders.stored = entry;
    else
        FindOrAdd(stored, storedHash).stored = entry;
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (!isStored(written[reader]))
            FindOrAdd(written[reader], HashOf(written[reader])).written[reader] = entry;
    }
    return std::nullopt;
}

std::optional<std::size_t> ReaderPaths::Find(std::string_view path, std::size_t hash) const noexcept
{
    if (slots_.empty())
        return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        if (slots_[slot] == 0)
            return std::nullopt;
        const Path& candidate = paths_[slots_[slot] - 1];
        if (candidate.hash == hash && std::string_view(text_).substr(candidate.offset, candidate.size) == path)
            return slots_[slot] - 1;
    }
}

ReaderPaths::Holders& ReaderPaths::FindOrAdd(std::string_view path, std::size_t hash)
{
    if (const std::optional<std::size_t> found = Find(path, hash))
        return paths_[*found].holders;
    VYR_CHECK(paths_.size() < UINT32_MAX - 1, "too many paths");
    if (2 * (paths_.size() + 1) > slots_.size())
        Grow();
    paths_.push_back({.hash = hash, .offset = text_.size(), .size = path.size()});
    text_.append(path);
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(paths_.size());
    return paths_.back().holders;
}

void ReaderPaths::Grow()
{
    constexpr std::size_t kFirstSlots = 64;
    slots_.assign(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t index = 0; index < paths_.size(); ++index)
    {
        std::size_t slot = paths_[index].hash & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(index + 1);
    }
}

} // namespace filesystem_services::authenticode
