#include "uncovered_room/covered_sightings.h"

#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/detector_table.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {
namespace {

#if defined(__SSE2__)
/// The first of the starts from `from` that `pairs` marks, a bit a start, in front of `last`, at which the whole
/// signature lies; none where there is none.
const std::uint8_t* FirstWhole(const std::uint8_t* from, std::uint32_t pairs, const std::uint8_t* last,
                               vyr::ByteRange magic) noexcept
{
    for (; pairs != 0; pairs &= pairs - 1)
    {
        const std::uint8_t* const hit = from + __builtin_ctz(pairs);
        if (hit < last && std::memcmp(hit, magic.data(), magic.size()) == 0)
            return hit;
    }
    return nullptr;
}

/// Where the first signature lies whole in [from, end) that starts in front of the last `lanes` bytes and a signature's
/// length, found by its first two bytes, `lanes` starts at a time; else where that search stopped, from which the rest
/// is looked at a byte at a time.
__attribute__((target("avx2"))) const std::uint8_t* FindPairsWide(const std::uint8_t* from, const std::uint8_t* end,
                                                                  vyr::ByteRange magic, bool& found) noexcept
{
    constexpr std::ptrdiff_t kLanes = 32;
    const __m256i first = _mm256_set1_epi8(static_cast<char>(magic[0]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(magic[1]));
    const std::uint8_t* const last = end - (magic.size() - 1);
    for (; end - from > kLanes && from < last; from += kLanes)
    {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
        const auto pairs = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(at, first), _mm256_cmpeq_epi8(next, second))));
        if (const std::uint8_t* const hit = FirstWhole(from, pairs, last, magic))
        {
            found = true;
            return hit;
        }
    }
    return from;
}

const std::uint8_t* FindPairsNarrow(const std::uint8_t* from, const std::uint8_t* end, vyr::ByteRange magic,
                                    bool& found) noexcept
{
    constexpr std::ptrdiff_t kLanes = 16;
    const __m128i first = _mm_set1_epi8(static_cast<char>(magic[0]));
    const __m128i second = _mm_set1_epi8(static_cast<char>(magic[1]));
    const std::uint8_t* const last = end - (magic.size() - 1);
    for (; end - from > kLanes && from < last; from += kLanes)
    {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
        const auto pairs = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, first), _mm_cmpeq_epi8(next, second))));
        if (const std::uint8_t* const hit = FirstWhole(from, pairs, last, magic))
        {
            found = true;
            return hit;
        }
    }
    return from;
}
#endif

/// FindMagic, many starts at a time by the signature's first two bytes where the processor compares many bytes at
/// once: covered bytes of any kind hold a signature's first byte every 256 bytes or so, and two in a row a 256th as
/// often, so that a search over all of a large file's covered bytes costs a small part of hashing them.
const std::uint8_t* FindSignature(const std::uint8_t* from, const std::uint8_t* end, vyr::ByteRange magic) noexcept
{
#if defined(__SSE2__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (magic.size() >= 2 && end - from >= static_cast<std::ptrdiff_t>(magic.size()))
    {
        bool found = false;
        from = wide ? FindPairsWide(from, end, magic, found) : FindPairsNarrow(from, end, magic, found);
        if (found)
            return from;
    }
#endif
    return FindMagic(from, end, magic);
}

/// The most signatures and runs that the sightings keep: an honest file's covered bytes hold a few signatures of two
/// bytes in each 64 KiB of the reach of the kinds that look for them, and a file hashed front to back makes a few runs.
/// Beyond these the pass reads the covered bytes itself.
constexpr std::size_t kMostSightings = std::size_t{1} << 16;
constexpr std::size_t kMostRuns = 4096;

/// A detector that the sightings look for, and where its signatures may start, in front of its readers' reach.
struct Sought
{
    const SignedArchiveDetector* detector = nullptr;
    std::uint64_t limit = 0;
};

/// The carriers of the pass over covered bytes whose carry counts in a file that readers recognise, each as far as the
/// pass takes its signature in either kind of file.
const vyr::vector_t<Sought>& GetSought()
{
    static const vyr::vector_t<Sought> sought = [] {
        vyr::vector_t<Sought> detectors;
        const DetectorTable& table = DetectorTable::Carriers();
        for (std::size_t index = 0; index < table.Count(); ++index)
        {
            const SignedArchiveDetector& detector = table.At(index);
            if (!CarriesInRecognisedFile(detector))
                continue;
            detectors.push_back(
                {&detector, std::max(CarrySignatureEnd(detector, false), CarrySignatureEnd(detector, true))});
        }
        return detectors;
    }();
    return sought;
}

} // namespace

void CoveredSightings::See(std::uint64_t position, vyr::ByteRange bytes)
{
    if (overflowed_ || bytes.empty())
        return;
    const std::uint64_t end = vyr::CheckedAdd(position, bytes.size()).value_or(UINT64_MAX);
    const bool goesOn = !runs_.empty() && runs_.back().end == position;
    if (goesOn)
        runs_.back().end = end;
    else if (runs_.size() < kMostRuns)
        runs_.push_back({position, end});
    else
        overflowed_ = true;
    if (overflowed_)
        return;

    // Across the join: the tail of the run before and the first bytes of these, for signatures that start in the tail.
    std::uint8_t join[2 * sizeof tail_] = {};
    const std::size_t joined = goesOn ? std::min(bytes.size(), sizeof tail_) : 0;
    if (joined != 0)
    {
        std::memcpy(join, tail_, tailSize_);
        std::memcpy(join + tailSize_, bytes.data(), joined);
    }
    const std::uint64_t joinAt = position - tailSize_;
    for (const Sought& sought : GetSought())
    {
        const vyr::ByteRange magic = sought.detector->magic;
        // A signature that the sightings cannot follow across a join, or none, leaves them telling nothing.
        if (magic.empty() || magic.size() > sizeof tail_ + 1)
        {
            overflowed_ = true;
            return;
        }
        if (joined != 0 && joinAt < sought.limit)
        {
            const std::uint8_t* const last = join + std::min(tailSize_ + joined, tailSize_ + magic.size() - 1);
            for (const std::uint8_t* hit = join; (hit = FindSignature(hit, last, magic)) != last; ++hit)
            {
                if (hit < join + tailSize_)
                    Record(joinAt + static_cast<std::uint64_t>(hit - join));
            }
        }
        if (position >= sought.limit)
            continue;
        // Signatures that start in front of the limit, whole in the bytes.
        const std::uint64_t starts = std::min<std::uint64_t>(bytes.size(), sought.limit - position);
        const std::uint8_t* const last =
            bytes.data() + std::min<std::uint64_t>(bytes.size(), starts + magic.size() - 1);
        for (const std::uint8_t* hit = bytes.data(); (hit = FindSignature(hit, last, magic)) != last; ++hit)
            Record(position + static_cast<std::uint64_t>(hit - bytes.data()));
        if (overflowed_)
            return;
    }

    const std::size_t kept = std::min(sizeof tail_, static_cast<std::size_t>(end - runs_.back().begin));
    std::uint8_t tail[sizeof tail_] = {};
    const std::size_t fromBytes = std::min(kept, bytes.size());
    std::memcpy(tail, tail_ + tailSize_ - (kept - fromBytes), kept - fromBytes);
    std::memcpy(tail + (kept - fromBytes), bytes.data() + bytes.size() - fromBytes, fromBytes);
    std::memcpy(tail_, tail, kept);
    tailSize_ = kept;
}

bool CoveredSightings::HoldsNoSignature(std::uint64_t begin, std::uint64_t end) const noexcept
{
    if (overflowed_ || begin >= end)
        return false;
    const bool seen =
        std::any_of(runs_.begin(), runs_.end(), [&](const Run& run) { return run.begin <= begin && end <= run.end; });
    if (!seen)
        return false;
    if (!sorted_)
    {
        std::sort(sightings_.begin(), sightings_.end());
        sorted_ = true;
    }
    const auto* const next = std::lower_bound(sightings_.begin(), sightings_.end(), begin);
    return next == sightings_.end() || *next >= end;
}

void CoveredSightings::Clear() noexcept
{
    runs_.clear();
    sightings_.clear();
    overflowed_ = false;
    sorted_ = true;
    tailSize_ = 0;
}

void CoveredSightings::Record(std::uint64_t position)
{
    if (sightings_.size() >= kMostSightings)
        overflowed_ = true;
    else
        sightings_.push_back(position);
    sorted_ = false;
}

} // namespace filesystem_services::file_signature_verifier::detail
