// The slots that a digest probes in a hash table: its successive runs of bits.
#pragma once

#include <vyr/range.h>

#include <climits>

namespace crypto::cdb2::internal {

/// Reads the source as a ring of bits, each byte from its least significant one.
class BitWindows
{
public:
    /// `source` is not empty, and a window has 1 to 32 bits.
    BitWindows(vyr::ByteRange source, std::uint32_t width) noexcept : source_(source), width_(width) {}

    std::uint32_t Current() const noexcept
    {
        const std::uint32_t skipped = offset_ % CHAR_BIT;
        std::uint64_t bits = 0;
        std::size_t index = offset_ / CHAR_BIT;
        for (std::uint32_t gathered = 0; gathered < skipped + width_; gathered += CHAR_BIT)
        {
            bits |= std::uint64_t{source_[index]} << gathered;
            index = index + 1 == source_.size() ? 0 : index + 1;
        }
        return static_cast<std::uint32_t>(bits >> skipped & ((std::uint64_t{1} << width_) - 1));
    }

    /// False when that leads back to the first window.
    bool Advance() noexcept
    {
        offset_ = (offset_ + width_) % (source_.size() * CHAR_BIT);
        return offset_ != 0;
    }

private:
    vyr::ByteRange source_;
    std::uint32_t width_;
    std::size_t offset_ = 0;
};

} // namespace crypto::cdb2::internal
