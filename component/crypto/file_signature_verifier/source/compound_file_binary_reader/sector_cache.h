// The sectors of a compound file that are read again and again: its header and the sectors of its tables and its
// directory, each kept once for the life of the reader.
#pragma once

#include <vyr/range.h>
#include <vyr/vector.h>

#include <functional>
#include <map>

namespace filesystem_services::detail {

/// Blocks by their offset in the file, the greatest first, so that one lookup finds the block that holds an offset.
class SectorCache
{
public:
    /// The bytes from `offset` to the end of the block that holds it, or an empty view.
    vyr::ByteRange Find(std::uint64_t offset) const noexcept;
    /// Keeps `block` at `offset` and gives a view of it, which lasts as long as the cache.
    vyr::ByteRange Insert(std::uint64_t offset, vyr::WindowBytes&& block);

private:
    std::map<std::uint64_t, vyr::WindowBytes, std::greater<>> blocks_;
};

} // namespace filesystem_services::detail
