#include "uncovered_room/detector_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {

/// For each detector of `pending` (DetectorTable's pass), the first place in its range where its signature starts and
/// lies whole: one pass over the bytes from the first place where any may start, past zeros
/// (no anchor is one) sixteen or eight at a time, each other byte looked up. The detectors found.
std::uint64_t FindFirstCandidates(vyr::ByteRange bytes, const DetectorTable& table,
                                  const vyr::vector_t<SearchRange>& ranges, std::uint64_t pending,
                                  vyr::vector_t<std::size_t>& firsts) noexcept
{
    std::size_t from = SIZE_MAX;
    std::size_t to = 0;
    for (std::uint64_t left = pending; left != 0; left &= left - 1)
    {
        const auto index = static_cast<std::size_t>(std::countr_zero(left));
        const std::size_t anchor = table.Anchor(index);
        from = std::min(from, ranges[index].begin + anchor);
        to = std::max(to, ranges[index].end - table.At(index).magic.size() + anchor + 1);
    }
    std::uint64_t found = 0;
    const auto visit = [&](std::size_t at) {
        for (std::uint64_t left = table.WithAnchor(bytes[at]) & pending; left != 0; left &= left - 1)
        {
            const auto index = static_cast<std::size_t>(std::countr_zero(left));
            const vyr::ByteRange magic = table.At(index).magic;
            const std::size_t anchor = table.Anchor(index);
            if (at < ranges[index].begin + anchor || at - anchor + magic.size() > ranges[index].end)
                continue;
            // Compared byte by byte in place, as most candidates differ in their first bytes already.
            const std::uint8_t* const candidate = bytes.data() + (at - anchor);
            std::size_t same = 0;
            while (same < magic.size() && candidate[same] == magic[same])
                ++same;
            if (same != magic.size())
                continue;
            firsts[index] = at - anchor;
            found |= std::uint64_t{1} << index;
            pending &= ~(std::uint64_t{1} << index);
        }
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, and of them only those other than zero.
    constexpr std::size_t kLanes = 16;
    std::size_t at = from;
    for (; to - at >= kLanes && pending != 0; at += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes, _mm_setzero_si128())));
        for (unsigned others = ~zeros & ((1U << kLanes) - 1); others != 0; others &= others - 1)
            visit(at + static_cast<std::size_t>(std::countr_zero(others)));
    }
    for (; at < to && pending != 0; ++at)
        visit(at);
#else
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    for (std::size_t at = from; at < to && pending != 0;)
    {
        if (to - at < kWord)
        {
            visit(at++);
            continue;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        for (std::size_t byte = 0; word != 0 && byte < kWord; ++byte)
            visit(at + byte);
        at += kWord;
    }
#endif
    return found;
}

} // namespace filesystem_services::file_signature_verifier::detail
