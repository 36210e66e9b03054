// The bytes of a file that its signature covers, as a format processor collects them, so that it can hand the rest to
// the guard.
#pragma once

#include "stream_reading.h"
#include "uncovered_room/uncovered_room.h"

#include <vyr/vector.h>

namespace filesystem_services::file_signature_verifier::detail {

/// Ranges of a file in any order, which may overlap or reach past its end.
class CoveredRanges
{
public:
    void Add(std::uint64_t offset, std::uint64_t size);
    /// Hands `room` every byte from `begin` up to `end` that no range holds.
    void DeclareTheRest(std::uint64_t begin, std::uint64_t end, UncoveredRoom& room) const;
    /// The same bytes, in order.
    vyr::vector_t<StreamSpan> FindTheRest(std::uint64_t begin, std::uint64_t end) const;

private:
    vyr::vector_t<StreamSpan> spans_;
};

} // namespace filesystem_services::file_signature_verifier::detail

namespace filesystem_services {
using file_signature_verifier::detail::CoveredRanges;
} // namespace filesystem_services
