#include "format_processors/reader_paths.h"

namespace filesystem_services::authenticode {

std::optional<std::size_t> ReaderPaths::Add(std::uint64_t entry, std::string_view stored,
                                            std::span<const std::string_view> written)
{
    const auto isOther = [entry](std::uint64_t holder) { return holder != kNobody && holder != entry; };
    const auto found = paths_.find(stored);
    if (found != paths_.end() && isOther(found->second.stored))
        return kStoredTwice;
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (found != paths_.end() && isOther(found->second.written[reader]))
            return reader;
        if (written[reader] == stored)
            continue;
        const auto there = paths_.find(written[reader]);
        if (there != paths_.end() && (isOther(there->second.stored) || isOther(there->second.written[reader])))
            return reader;
    }
    // Adding a path may move the others, and so the one found.
    if (found != paths_.end())
        found->second.stored = entry;
    else
        paths_.emplace(stored, Holders{.stored = entry});
    for (std::size_t reader = 0; reader < written.size(); ++reader)
    {
        if (written[reader] != stored)
            paths_.try_emplace(std::string(written[reader])).first->second.written[reader] = entry;
    }
    return std::nullopt;
}

} // namespace filesystem_services::authenticode
