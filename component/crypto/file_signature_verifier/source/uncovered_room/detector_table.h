// The signature pass of the room's search: the detectors in the order in which it tries them, and the one pass over a
// window's bytes that finds the first candidate of each.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <vyr/vector.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// The detectors in the order in which the search tries them, the kinds of every room first and then those of a file
/// that 7z does not recognise, with the detectors whose signature's anchor (MagicAnchor) each byte is. One pass over a
/// window finds the first candidate of each detector from them, and only a detector that has one searches the window
/// for the rest: every detector's own search would read each window once again.
class DetectorTable
{
public:
    /// How many detectors the pass looks for; any further ones search each window themselves.
    static constexpr std::size_t kMostPassed = 64;

    static const DetectorTable& Get()
    {
        static const DetectorTable table;
        return table;
    }

    [[nodiscard]] std::size_t Count() const noexcept { return detectors_.size(); }
    [[nodiscard]] const SignedArchiveDetector& At(std::size_t index) const noexcept { return *detectors_[index]; }
    /// The detectors of the kinds of every room come first, this many.
    [[nodiscard]] std::size_t OfEveryRoomCount() const noexcept { return everyRoom_; }
    [[nodiscard]] std::size_t Anchor(std::size_t index) const noexcept { return anchors_[index]; }
    /// The detectors of the pass, by their index, whose anchor is `byte`.
    [[nodiscard]] std::uint64_t WithAnchor(std::uint8_t byte) const noexcept { return byAnchor_[byte]; }

private:
    DetectorTable()
    {
        for (const KindScope scope : {KindScope::EveryRoom, KindScope::UnrecognisedFile})
        {
            for (const ArchiveKind* kind : GetArchiveKinds())
            {
                if (kind->scope != scope)
                    continue;
                for (const SignedArchiveDetector& detector : kind->detectors)
                {
                    const std::size_t anchor = MagicAnchor(detector.magic);
                    if (detectors_.size() < kMostPassed && !detector.magic.empty())
                        byAnchor_[detector.magic[anchor]] |= std::uint64_t{1} << detectors_.size();
                    detectors_.push_back(&detector);
                    anchors_.push_back(anchor);
                }
            }
            if (scope == KindScope::EveryRoom)
                everyRoom_ = detectors_.size();
        }
    }

    vyr::vector_t<const SignedArchiveDetector*> detectors_;
    vyr::vector_t<std::size_t> anchors_;
    std::size_t everyRoom_ = 0;
    std::array<std::uint64_t, UINT8_MAX + 1> byAnchor_{};
};

/// Where a detector looks in a window's bytes, as offsets in them.
struct SearchRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// For each detector of `pending` (DetectorTable's pass), the first place in its range where its signature starts and
/// lies whole: one pass over the bytes from the first place where any may start, past zeros
/// (no anchor is one) sixteen or eight at a time, each other byte looked up. The detectors found.
std::uint64_t FindFirstCandidates(vyr::ByteRange bytes, const DetectorTable& table,
                                  const vyr::vector_t<SearchRange>& ranges, std::uint64_t pending,
                                  vyr::vector_t<std::size_t>& firsts) noexcept;

} // namespace filesystem_services::file_signature_verifier::detail
