#include "uncovered_room/detector_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {

namespace {

#if defined(__x86_64__)
/// The anchors of some detectors as two tables of sixteen bytes, looked up by a byte's low and its high four bits: the
/// byte may be an anchor where the entries that its halves pick share a bit, and only those bytes are looked up. Each
/// bit stands for some of the anchors' high halves, the half zero for itself alone, so that zeros, which no anchor is,
/// never pass: room is zeros more often than not.
struct AnchorHalves
{
    static constexpr std::size_t kHalves = 16;
    static constexpr unsigned kHalfBits = 4;
    std::array<std::uint8_t, kHalves> low{};
    std::array<std::uint8_t, kHalves> high{};

    AnchorHalves(const DetectorTable& table, std::uint64_t detectors) noexcept
    {
        constexpr unsigned kSharedBits = CHAR_BIT - 1;
        unsigned shared = 0;
        for (std::uint64_t left = detectors; left != 0; left &= left - 1)
        {
            const auto index = static_cast<std::size_t>(std::countr_zero(left));
            const std::uint8_t anchor = table.At(index).magic[table.Anchor(index)];
            const unsigned half = anchor >> kHalfBits;
            if (high[half] == 0)
                high[half] = static_cast<std::uint8_t>(half == 0 ? 1U : 2U << (shared++ % kSharedBits));
            low[anchor & (kHalves - 1)] |= high[half];
        }
    }
};

/// Looks at the bytes from `at` that AnchorHalves lets pass, sixteen at a time, while detectors are `pending`; where
/// the bytes left are fewer than sixteen, it ends there.
template <class Visit>
__attribute__((target("ssse3"))) std::size_t PassAnchors(vyr::ByteRange bytes, std::size_t at, std::size_t to,
                                                         const AnchorHalves& halves, const std::uint64_t& pending,
                                                         const Visit& visit) noexcept
{
    constexpr std::size_t kLanes = 16;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(halves.low.data()));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(halves.high.data()));
    const __m128i lowHalf = _mm_set1_epi8(AnchorHalves::kHalves - 1);
    for (; to - at >= kLanes && pending != 0; at += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const __m128i lows = _mm_shuffle_epi8(low, _mm_and_si128(lanes, lowHalf));
        const __m128i highs =
            _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(lanes, AnchorHalves::kHalfBits), lowHalf));
        const auto none =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lows, highs), _mm_setzero_si128())));
        for (unsigned maybe = ~none & ((1U << kLanes) - 1); maybe != 0; maybe &= maybe - 1)
            visit(at + static_cast<std::size_t>(std::countr_zero(maybe)));
    }
    return at;
}
#endif

} // namespace

/// For each detector of `pending` (DetectorTable's pass), the first place in its range where its signature starts and
/// lies whole: one pass over the bytes from the first place where any may start, sixteen at a time, each byte that
/// may be an anchor (AnchorHalves, where the processor shuffles bytes; else each byte other than zero, as no anchor is
/// one) looked up. The detectors found.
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
        // In room of other bytes than zeros most bytes that are an anchor start no signature already by the byte
        // behind them.
        if (at + 1 < bytes.size() && !table.MayHold(bytes[at], bytes[at + 1]))
            return;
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
    // Sixteen bytes at a time, and of them only those that may be anchors, or else those other than zero.
    constexpr std::size_t kLanes = 16;
    std::size_t at = from;
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles && to - at >= kLanes)
        at = PassAnchors(bytes, at, to, AnchorHalves(table, pending), pending, visit);
#endif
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
