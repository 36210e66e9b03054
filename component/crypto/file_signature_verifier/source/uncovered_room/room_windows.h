// The windows in which the guard reads the room that a signature leaves: runs of positions with the bytes that a search
// looks at around them, ranges that lie close together read once.
#pragma once

#include "stream_reading.h"

#include <vyr/framework.h>
#include <vyr/range.h>
#include <vyr/vector.h>

#include <algorithm>
#include <cstring>

namespace filesystem_services::file_signature_verifier::detail {

/// Where in a signature its search looks for it first: at its first byte that is not zero, as room is zeros more often
/// than not, or at its last byte.
inline std::size_t MagicAnchor(vyr::ByteRange magic) noexcept
{
    if (magic.empty())
        return 0;
    return static_cast<std::size_t>(
        std::find_if(magic.begin(), magic.end() - 1, [](std::uint8_t byte) { return byte != 0; }) - magic.begin());
}

/// The first place in [from, end) where `magic` starts and lies whole, or `end`. memchr finds the candidates by the
/// magic's anchor (MagicAnchor), many times faster than a search byte by byte, so that room without candidates costs
/// about what reading it does.
/// `met` counts the places where the anchor lies that the search compares, the one found too, where it is not null.
inline const std::uint8_t* FindMagic(const std::uint8_t* from, const std::uint8_t* end, vyr::ByteRange magic,
                                     std::uint64_t* met = nullptr) noexcept
{
    if (magic.empty() || end - from < static_cast<std::ptrdiff_t>(magic.size()))
        return end;
    const std::size_t anchor = MagicAnchor(magic);
    const std::uint8_t* const last = end - magic.size() + 1;
    for (const std::uint8_t* hit = from; hit < last; ++hit)
    {
        const auto* const found = static_cast<const std::uint8_t*>(
            std::memchr(hit + anchor, magic[anchor], static_cast<std::size_t>(last - hit)));
        if (!found)
            return end;
        hit = found - anchor;
        if (met)
            ++*met;
        if (std::memcmp(hit, magic.data(), magic.size()) == 0)
            return hit;
    }
    return end;
}

/// The first byte of the room (sorted, without overlaps) at `from` or behind it; UINT64_MAX where there is none.
inline std::uint64_t FirstRoomByte(const vyr::vector_t<StreamSpan>& room, std::uint64_t from) noexcept
{
    const auto* const range = std::upper_bound(room.begin(), room.end(), from,
                                               [](std::uint64_t offset, StreamSpan next) { return offset < next.end; });
    return range == room.end() ? UINT64_MAX : std::max(range->begin, from);
}

/// The bytes in front of `end` that the room (sorted, without overlaps) leaves covered, as spans in order.
inline vyr::vector_t<StreamSpan> CoveredSpans(const vyr::vector_t<StreamSpan>& room, std::uint64_t end)
{
    vyr::vector_t<StreamSpan> covered;
    std::uint64_t from = 0;
    for (const StreamSpan& range : room)
    {
        if (range.begin >= end)
            break;
        if (range.begin > from)
            covered.push_back({from, range.begin});
        from = std::max(from, range.end);
    }
    if (from < end)
        covered.push_back({from, end});
    return covered;
}

/// A run of positions of the room and the bytes of the file around them.
struct RoomWindow
{
    /// Bytes of the file from `offset`: from the search's reach in front of the first position to its reach behind the
    /// last, as far as the file goes.
    vyr::ByteRange bytes;
    std::uint64_t offset = 0;
    /// At most a hash window of positions, within one range of the room.
    StreamSpan positions;
    /// How many bytes in front of the positions no range of the room holds: those from the end of the range before, or
    /// from the start of the file, where the positions start a range; none where they go on with one.
    std::uint64_t coveredBefore = 0;
    /// How many bytes behind the positions no range of the room holds: those up to the next range, or to the end of the
    /// file, where the positions end a range; none where it goes on behind them.
    std::uint64_t coveredAfter = 0;
};

/// Hands each run of positions of `room` (sorted, without overlaps, within the file) to `use`, in order, for as long as
/// it answers sOK, with `before` bytes in front of it and `after` behind, and in front of a run that starts a range, as
/// many of the covered bytes there as `coveredReach` says, where that is more. A read takes in the ranges that begin
/// among the bytes it holds, up to about a window: a zip-based format leaves each header's fields uncovered but for its
/// signature, and reading each such range with the reach around it would read the headers many times over. So what is
/// read is the room, the bytes between ranges that lie closer than the reach, and the reach once for each run of them.
template <class Use>
vyr::result_t ForEachRoomWindow(IStreamReader& file, std::uint64_t fileSize, vyr::range_t<const StreamSpan> room,
                                std::uint64_t before, std::uint64_t after, const Use& use,
                                std::uint64_t coveredReach = 0)
{
    vyr::WindowBytes held;
    std::uint64_t heldAt = 0;
    for (std::size_t index = 0; index < room.size(); ++index)
    {
        for (std::uint64_t first = room[index].begin; first < room[index].end; first += kHashWindowSize)
        {
            const StreamSpan positions{first, std::min<std::uint64_t>(first + kHashWindowSize, room[index].end)};
            const std::uint64_t coveredFrom = index == 0 ? 0 : room[index - 1].end;
            const std::uint64_t coveredBefore = first == room[index].begin ? first - coveredFrom : 0;
            const std::uint64_t reach = std::max(before, std::min(coveredReach, coveredBefore));
            const std::uint64_t begin = first - std::min(first, reach);
            const std::uint64_t end = std::min(fileSize, positions.end + after);
            if (begin < heldAt || end > heldAt + held.size())
            {
                const std::uint64_t limit = begin + reach + kHashWindowSize + after;
                std::uint64_t readEnd = end;
                for (std::size_t next = index + 1;
                     next < room.size() && room[next].begin < readEnd && room[next].end + after <= limit; ++next)
                    readEnd = std::min(fileSize, room[next].end + after);
                held.resize(readEnd - begin);
                heldAt = begin;
                VYR_PASS_IF_FAILED(ReadExact(file, begin, held));
            }
            const vyr::ByteRange bytes = vyr::ByteRange(held).subspan(static_cast<std::size_t>(begin - heldAt),
                                                                      static_cast<std::size_t>(end - begin));
            const std::uint64_t coveredTo = index + 1 == room.size() ? fileSize : room[index + 1].begin;
            const std::uint64_t coveredAfter = positions.end == room[index].end ? coveredTo - positions.end : 0;
            if (const vyr::result_t used = use(RoomWindow{bytes, begin, positions, coveredBefore, coveredAfter});
                used != vyr::sOK)
                return used;
        }
    }
    return vyr::sOK;
}

/// The same over one run of positions, for a pass that looks at each of them in turn and at the `after` bytes behind
/// it: that part of the file is read about once.
template <class Use>
vyr::result_t ForEachRoomWindow(IStreamReader& file, std::uint64_t fileSize, StreamSpan positions, std::uint64_t after,
                                const Use& use)
{
    return ForEachRoomWindow(file, fileSize, vyr::range_t<const StreamSpan>(&positions, 1), 0, after, use);
}

} // namespace filesystem_services::file_signature_verifier::detail
