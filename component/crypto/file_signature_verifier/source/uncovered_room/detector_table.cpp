#include "uncovered_room/detector_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {

namespace {

#if defined(__x86_64__)
/// The anchors of some detectors as a set of 256 bits: sixteen rows, picked by a byte's high four bits, of sixteen
/// columns, picked by its low four, each row kept in two tables of sixteen bytes, of its first eight columns and of its
/// last eight. A byte is looked up where it is an anchor and nowhere else, so that neither zeros, which no anchor is
/// and which room is more often than not, nor other bytes that share a half with an anchor pass.
struct AnchorSet
{
    static constexpr std::size_t kRows = 16;
    static constexpr unsigned kHalfBits = 4;
    static constexpr unsigned kColumnsInTable = CHAR_BIT;
    std::array<std::uint8_t, kRows> firstColumns{};
    std::array<std::uint8_t, kRows> lastColumns{};

    AnchorSet(const DetectorTable& table, std::uint64_t detectors) noexcept
    {
        for (std::uint64_t left = detectors; left != 0; left &= left - 1)
        {
            const auto index = static_cast<std::size_t>(std::countr_zero(left));
            const std::uint8_t anchor = table.At(index).magic[table.Anchor(index)];
            const unsigned column = anchor & (kRows - 1);
            auto& columns = column < kColumnsInTable ? firstColumns : lastColumns;
            columns[anchor >> kHalfBits] |= static_cast<std::uint8_t>(1U << (column % kColumnsInTable));
        }
    }
};

/// Looks at the bytes from `at` that are in AnchorSet, sixteen at a time, while detectors are `pending`; where the
/// bytes left are fewer than sixteen, it ends there. A shuffle gives zero for an index whose top bit is set, so each
/// byte takes its row's bits from the table that holds its column, and its column's bit from a third table.
template <class Visit>
__attribute__((target("ssse3"))) std::size_t
PassAnchors(vyr::ByteRange bytes, std::size_t at, std::size_t to, const AnchorSet& anchors,
            const std::uint64_t& pending,
            const Visit& visit) noexcept(std::is_nothrow_invocable_v<const Visit&, std::size_t>)
{
    constexpr std::size_t kLanes = 16;
    constexpr char kTopBit = static_cast<char>(0x80);
    const __m128i firstColumns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(anchors.firstColumns.data()));
    const __m128i lastColumns = _mm_loadu_si128(reinterpret_cast<const __m128i*>(anchors.lastColumns.data()));
    const __m128i columnBits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, kTopBit, 1, 2, 4, 8, 16, 32, 64, kTopBit);
    const __m128i lowHalf = _mm_set1_epi8(AnchorSet::kRows - 1);
    const __m128i lastHalfOfRow = _mm_set1_epi8(AnchorSet::kColumnsInTable);
    const __m128i topBit = _mm_set1_epi8(kTopBit);
    for (; to - at >= kLanes && pending != 0; at += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        const __m128i rows = _mm_and_si128(_mm_srli_epi16(lanes, AnchorSet::kHalfBits), lowHalf);
        const __m128i columns = _mm_and_si128(lanes, lowHalf);
        const __m128i inLast = _mm_cmpeq_epi8(_mm_and_si128(columns, lastHalfOfRow), lastHalfOfRow);
        const __m128i rowBits =
            _mm_or_si128(_mm_shuffle_epi8(firstColumns, _mm_or_si128(rows, inLast)),
                         _mm_shuffle_epi8(lastColumns, _mm_or_si128(rows, _mm_andnot_si128(inLast, topBit))));
        const __m128i inSet = _mm_and_si128(rowBits, _mm_shuffle_epi8(columnBits, columns));
        const auto none = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(inSet, _mm_setzero_si128())));
        for (unsigned anchor = ~none & ((1U << kLanes) - 1); anchor != 0; anchor &= anchor - 1)
            visit(at + static_cast<std::size_t>(std::countr_zero(anchor)));
    }
    return at;
}
#endif

/// Hands each place where a signature of a detector of `pending` (DetectorTable's pass) starts and lies whole in its
/// range to `take` (the detector's index and the place), in order of the places, for as long as `take` asks for more of
/// that detector: one pass over the bytes from the first place where any may start, sixteen at a time, each byte that
/// is an anchor (AnchorSet, where the processor shuffles bytes; else each byte other than zero, as no anchor is one)
/// looked up. It throws only what `take` throws: one that keeps the places it is handed may be refused memory (a
/// stretch of a two-byte signature over and over holds hundreds of thousands of them), and that refusal fails the
/// search, as any other does, where it must not end the host.
template <class Take>
void PassCandidates(vyr::ByteRange bytes, const DetectorTable& table, const vyr::vector_t<SearchRange>& ranges,
                    std::uint64_t pending,
                    const Take& take) noexcept(std::is_nothrow_invocable_v<const Take&, std::size_t, std::size_t>)
{
    constexpr bool kTakesWithoutThrowing = std::is_nothrow_invocable_v<const Take&, std::size_t, std::size_t>;
    std::size_t from = SIZE_MAX;
    std::size_t to = 0;
    for (std::uint64_t left = pending; left != 0; left &= left - 1)
    {
        const auto index = static_cast<std::size_t>(std::countr_zero(left));
        const std::size_t anchor = table.Anchor(index);
        from = std::min(from, ranges[index].begin + anchor);
        to = std::max(to, ranges[index].end - table.At(index).magic.size() + anchor + 1);
    }
    const auto visit = [&](std::size_t at) noexcept(kTakesWithoutThrowing) {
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
            if (same == magic.size() && !take(index, at - anchor))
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
        at = PassAnchors(bytes, at, to, AnchorSet(table, pending), pending, visit);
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
}

} // namespace

std::uint64_t FindFirstCandidates(vyr::ByteRange bytes, const DetectorTable& table,
                                  const vyr::vector_t<SearchRange>& ranges, std::uint64_t pending,
                                  vyr::vector_t<std::size_t>& firsts) noexcept
{
    std::uint64_t found = 0;
    PassCandidates(bytes, table, ranges, pending, [&](std::size_t index, std::size_t at) noexcept {
        firsts[index] = at;
        found |= std::uint64_t{1} << index;
        return false;
    });
    return found;
}

void FindCandidates(vyr::ByteRange bytes, const DetectorTable& table, const vyr::vector_t<SearchRange>& ranges,
                    std::uint64_t pending, vyr::vector_t<vyr::vector_t<std::size_t>>& candidates)
{
    PassCandidates(bytes, table, ranges, pending, [&](std::size_t index, std::size_t at) {
        candidates[index].push_back(at);
        return true;
    });
}

} // namespace filesystem_services::file_signature_verifier::detail
