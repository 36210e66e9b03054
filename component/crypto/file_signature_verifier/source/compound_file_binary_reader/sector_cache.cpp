#include "compound_file_binary_reader/sector_cache.h"

namespace filesystem_services::detail {

vyr::ByteRange SectorCache::Find(std::uint64_t offset) const noexcept
{
    // In descending order the lower bound is the block that begins at the offset or closest before it.
    const auto block = blocks_.lower_bound(offset);
    if (block == blocks_.end() || offset - block->first >= block->second.size())
        return {};
    return vyr::ByteRange(block->second).subspan(offset - block->first);
}

vyr::ByteRange SectorCache::Insert(std::uint64_t offset, vyr::WindowBytes&& block)
{
    return blocks_.try_emplace(offset, std::move(block)).first->second;
}

} // namespace filesystem_services::detail
