/*
 * Stores ranges as begin and end pairs in the order they come, and sorts a copy of them when the
 * gaps are asked for.
 */
#include "covered_ranges.h"

#include <vyr/checked_math.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {

void CoveredRanges::Add(std::uint64_t offset, std::uint64_t size)
{
    // An end that overflows becomes UINT64_MAX, so the range runs to the last offset instead of
    // wrapping round to a small one.
    spans_.push_back({offset, vyr::CheckedAdd(offset, size).value_or(UINT64_MAX)});
}

void CoveredRanges::DeclareTheRest(std::uint64_t begin, std::uint64_t end, UncoveredRoom& room) const
{
    for (const StreamSpan& rest : FindTheRest(begin, end))
        room.AddRange(rest.begin, rest.end - rest.begin);
}

vyr::vector_t<StreamSpan> CoveredRanges::FindTheRest(std::uint64_t begin, std::uint64_t end) const
{
    vyr::vector_t<StreamSpan> spans = spans_;
    std::sort(spans.begin(), spans.end(),
              [](const StreamSpan& left, const StreamSpan& right) { return left.begin < right.begin; });
    vyr::vector_t<StreamSpan> rest;
    std::uint64_t position = begin;
    for (const StreamSpan& span : spans)
    {
        if (position >= end)
            return rest;
        if (span.begin > position)
            rest.push_back({position, std::min(span.begin, end)});
        // A range inside an earlier one must not move the position back: after 0-100, the range
        // 10-20 leaves it at 100.
        position = std::max(position, span.end);
    }
    if (position < end)
        rest.push_back({position, end});
    return rest;
}

} // namespace filesystem_services::file_signature_verifier::detail
