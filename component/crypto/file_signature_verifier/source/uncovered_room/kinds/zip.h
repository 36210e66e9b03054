// What 7z reads of the local headers of a file in which it finds no directory: it walks from one local header to the
// next where each one's data ends, so a header that it passes over alone it takes where the one in front ends at it.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <vyr/vector.h>

#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// Where the data of the file's local headers end, found when first asked by one pass over the whole file.
class ZipLocalEnds
{
public:
    ZipLocalEnds(IStreamReader& file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

    /// Whether a local header in front of `position` may end there: its data, by its stated size, ends there, or its
    /// end is not stated (a data descriptor's, or Zip64's), or the file holds more headers than the pass keeps.
    vyr::result_t EndsAt(std::uint64_t position, bool& ends);

private:
    vyr::result_t FindEnds();

    /// The most ends that the pass keeps: behind the header where they run out, every place counts.
    static constexpr std::size_t kMostEnds = 1 << 16;

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    bool found_ = false;
    vyr::vector_t<std::uint64_t> ends_;
    /// Behind this place every place counts: a header there states no end that the pass reads.
    std::uint64_t everyPlaceFrom_ = UINT64_MAX;
};

} // namespace filesystem_services::file_signature_verifier::detail
