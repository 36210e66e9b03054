// A tar header's layout, its sums and how each reader reads its checksum field: what the tar kind's passes share
// (tar.cpp, tar_checksum_search.cpp, gnu_tar_walk.cpp).
#pragma once

#include "uncovered_room/kinds/tar.h"

#include <vyr/range.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

// tar (POSIX ustar, IEEE Std 1003.1 pax "ustar Interchange Format"): a header of 512 bytes whose checksum field, octal
// text, is the sum of the header's bytes with the field itself taken as spaces; POSIX and GNU headers carry "ustar" at
// 257.
inline constexpr std::uint8_t kTarMagic[] = {'u', 's', 't', 'a', 'r'};
inline constexpr std::size_t kTarChecksumField = 148;
inline constexpr std::size_t kTarChecksumSize = 8;
inline constexpr unsigned kTarChecksumFieldSum = kTarChecksumSize * ' ';
/// A reader that sums the bytes as signed characters counts each from 0x80 up 256 lower.
inline constexpr std::uint8_t kTarSignedFrom = 0x80;
inline constexpr unsigned kTarSignedShift = 256;
inline constexpr unsigned kOctalBits = 3;
/// The first byte of a number in base 256, positive or negative, which Python's tarfile and unar read.
inline constexpr std::uint8_t kTarBase256Positive = 0x80;
inline constexpr std::uint8_t kTarBase256Negative = 0xFF;
/// The fields of a header that tell what its member writes.
inline constexpr std::size_t kTarNameSize = 100;
inline constexpr std::size_t kTarSizeField = 124;
inline constexpr std::size_t kTarSizeWidth = 12;
inline constexpr std::size_t kTarTypeField = 156;
inline constexpr std::size_t kTarLinkNameField = 157;
inline constexpr std::size_t kTarPrefixField = 345;
inline constexpr std::size_t kTarPrefixSize = 155;
/// The POSIX magic, behind which readers join the prefix and the name with a slash.
inline constexpr std::uint8_t kTarPosixMagic[] = {'u', 's', 't', 'a', 'r', 0};

/// The value of a tar checksum field as bsdtar and 7z read it: spaces, then octal digits ended by a space, a NUL or the
/// field's end. Neither takes a field that starts with a NUL, or digits followed by another byte.
inline std::optional<unsigned> ReadTarChecksum(vyr::ByteRange field)
{
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    const auto* const digits = digit;
    unsigned value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | static_cast<unsigned>(*digit - '0');
    if (digit == digits || (digit != field.end() && *digit != ' ' && *digit != 0))
        return std::nullopt;
    return value;
}

/// Adds the bytes of [from, to) to `sum`, and counts those from 0x80 up in `high`, eight at a time: two bytes of each
/// word in each 16-bit lane of a sum, which holds those of 128 words, and the top bit of each in each byte of a count.
inline void SumBytes(const std::uint8_t* from, const std::uint8_t* to, unsigned& sum, unsigned& high) noexcept
{
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr unsigned kHighBitShift = 7;
    static_assert(kTarSignedFrom == 1U << kHighBitShift);
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    constexpr std::size_t kMostWords = 128;
    const auto addLanes = [](std::uint64_t lanes) {
        constexpr std::uint64_t kEvenLanes = 0x0000FFFF0000FFFF;
        constexpr unsigned kLaneBits = 16;
        constexpr unsigned kHalfBits = 32;
        const std::uint64_t halves = (lanes & kEvenLanes) + ((lanes >> kLaneBits) & kEvenLanes);
        return static_cast<unsigned>((halves & UINT32_MAX) + (halves >> kHalfBits));
    };
    while (to - from >= static_cast<std::ptrdiff_t>(kWord))
    {
        const std::size_t words = std::min<std::size_t>(static_cast<std::size_t>(to - from) / kWord, kMostWords);
        std::uint64_t lanes = 0;
        std::uint64_t tops = 0;
        for (std::size_t index = 0; index < words; ++index, from += kWord)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, from, sizeof word);
            lanes += (word & kEvenBytes) + ((word >> CHAR_BIT) & kEvenBytes);
            tops += (word >> kHighBitShift) & kOnes;
        }
        sum += addLanes(lanes);
        high += addLanes((tops & kEvenBytes) + ((tops >> CHAR_BIT) & kEvenBytes));
    }
    for (; from < to; ++from)
    {
        sum += *from;
        high += *from >> kHighBitShift;
    }
}

/// The sums of a run of bytes that moves forward through a window: what is added and removed is each byte once, so
/// following every candidate of a window costs no more than the window's size.
class RunningByteSum
{
public:
    explicit RunningByteSum(vyr::ByteRange window) : window_(window) {}

    /// Moves the run to `size` bytes from `begin`, which never moves back.
    void MoveTo(std::size_t begin, std::size_t size)
    {
        if (begin >= end_)
        {
            begin_ = end_ = begin;
            sum_ = high_ = 0;
        }
        unsigned added = 0;
        unsigned addedHigh = 0;
        unsigned removed = 0;
        unsigned removedHigh = 0;
        SumBytes(window_.begin() + end_, window_.begin() + begin + size, added, addedHigh);
        SumBytes(window_.begin() + begin_, window_.begin() + begin, removed, removedHigh);
        sum_ += added - removed;
        high_ += addedHigh - removedHigh;
        begin_ = begin;
        end_ = begin + size;
    }

    [[nodiscard]] unsigned Sum() const noexcept { return sum_; }
    [[nodiscard]] unsigned High() const noexcept { return high_; }

private:
    vyr::ByteRange window_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned sum_ = 0;
    unsigned high_ = 0;
};

/// The checksum field of a tar header, when it reads as one.
inline std::optional<unsigned> ReadTarHeaderChecksum(vyr::ByteRange header)
{
    return ReadTarChecksum(header.subspan(kTarChecksumField, kTarChecksumSize));
}

/// Whether `checksum` is that of the header at the front of `header`, summed as unsigned or as signed bytes (every
/// reader takes both), given the sums of the whole header.
inline bool HoldsTarChecksum(vyr::ByteRange header, std::int64_t checksum, unsigned sum, unsigned high)
{
    for (const std::uint8_t byte : header.subspan(kTarChecksumField, kTarChecksumSize))
    {
        sum -= byte;
        high -= byte >= kTarSignedFrom ? 1 : 0;
    }
    sum += kTarChecksumFieldSum;
    return checksum == std::int64_t{sum} || checksum == std::int64_t{sum} - std::int64_t{high} * kTarSignedShift;
}

/// What a checksum field says to each reader that takes a header at the start of a file: none where it refuses it.
using TarChecksums = std::array<std::optional<std::int64_t>, 4>;

/// GNU tar 1.34: one leading NUL, white space, then octal digits (none read as 0) ended by the field's end, a NUL or
/// white space.
std::optional<std::int64_t> ReadGnuTarChecksum(vyr::ByteRange field);

/// The field as bsdtar and 7z, GNU tar, Python's tarfile and unar read it, in that order.
TarChecksums ReadTarChecksumsAtStart(vyr::ByteRange field);

} // namespace filesystem_services::file_signature_verifier::detail
