// The signature pass of the room's search: the detectors in the order in which it tries them, and the one pass over a
// window's bytes that finds the first candidate of each.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <vyr/vector.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// Detectors in the order in which a search tries them, with the detectors whose signature's anchor (MagicAnchor)
/// each byte is. One pass over a window finds the first candidate of each detector from them, and only a detector that
/// has one searches the window for the rest: every detector's own search would read each window once again.
class DetectorTable
{
public:
    /// How many detectors the pass looks for; any further ones search each window themselves.
    static constexpr std::size_t kMostPassed = 64;

    /// The search by signature's: the kinds of every room first and then those that 7z finds told their type.
    static const DetectorTable& Get()
    {
        static const DetectorTable table(Pass::BySignature);
        return table;
    }

    /// The carry pass's over covered bytes in front of the room: the detectors with a carry
    /// (SignedArchiveDetector::carry), in the order of GetArchiveKinds.
    static const DetectorTable& Carriers()
    {
        static const DetectorTable table(Pass::Carry);
        return table;
    }

    [[nodiscard]] std::size_t Count() const noexcept { return detectors_.size(); }
    [[nodiscard]] const SignedArchiveDetector& At(std::size_t index) const noexcept { return *detectors_[index]; }
    /// The detectors of the kinds of every room come first, this many.
    [[nodiscard]] std::size_t OfEveryRoomCount() const noexcept { return everyRoom_; }
    [[nodiscard]] std::size_t Anchor(std::size_t index) const noexcept { return anchors_[index]; }
    /// The detectors of the pass, by their index, whose anchor is `byte`.
    [[nodiscard]] std::uint64_t WithAnchor(std::uint8_t byte) const noexcept { return byAnchor_[byte]; }
    /// Whether the signature of a detector of the pass may hold `byte` and then `next` at its anchor, as one holds
    /// whose anchor is its last byte whatever follows.
    [[nodiscard]] bool MayHold(std::uint8_t byte, std::uint8_t next) const noexcept
    {
        const std::size_t pair = PairIndex(byte, next);
        return (pairs_[pair / kPairsPerWord] >> (pair % kPairsPerWord) & 1) != 0;
    }

private:
    enum class Pass : std::uint8_t
    {
        BySignature,
        Carry,
    };

    explicit DetectorTable(Pass pass)
    {
        if (pass == Pass::Carry)
        {
            for (const ArchiveKind* kind : GetArchiveKinds())
            {
                for (const SignedArchiveDetector& detector : kind->detectors)
                {
                    if (detector.carry)
                        Add(detector);
                }
            }
            everyRoom_ = detectors_.size();
            return;
        }
        for (const KindScope scope : {KindScope::EveryRoom, KindScope::TypedInAnyFile})
        {
            for (const ArchiveKind* kind : GetArchiveKinds())
            {
                if (kind->scope != scope)
                    continue;
                for (const SignedArchiveDetector& detector : kind->detectors)
                    Add(detector);
            }
            if (scope == KindScope::EveryRoom)
                everyRoom_ = detectors_.size();
        }
    }

    void Add(const SignedArchiveDetector& detector)
    {
        const std::size_t anchor = MagicAnchor(detector.magic);
        if (detectors_.size() < kMostPassed && !detector.magic.empty())
        {
            byAnchor_[detector.magic[anchor]] |= std::uint64_t{1} << detectors_.size();
            AddPairs(detector.magic, anchor);
        }
        detectors_.push_back(&detector);
        anchors_.push_back(anchor);
    }

    static constexpr std::size_t kPairsPerWord = 64;
    static constexpr std::size_t kValues = UINT8_MAX + 1;

    static constexpr std::size_t PairIndex(std::uint8_t byte, std::uint8_t next) noexcept
    {
        return std::size_t{byte} * kValues + next;
    }

    void AddPairs(vyr::ByteRange magic, std::size_t anchor) noexcept
    {
        for (std::size_t next = 0; next < kValues; ++next)
        {
            if (anchor + 1 == magic.size() || magic[anchor + 1] == next)
            {
                const std::size_t pair = PairIndex(magic[anchor], static_cast<std::uint8_t>(next));
                pairs_[pair / kPairsPerWord] |= std::uint64_t{1} << (pair % kPairsPerWord);
            }
        }
    }

    vyr::vector_t<const SignedArchiveDetector*> detectors_;
    vyr::vector_t<std::size_t> anchors_;
    std::size_t everyRoom_ = 0;
    std::array<std::uint64_t, kValues> byAnchor_{};
    /// A bit for each pair of bytes that some detector's signature of the pass holds at its anchor (MayHold).
    std::array<std::uint64_t, kValues * kValues / kPairsPerWord> pairs_{};
};

/// Where a detector looks in a window's bytes, as offsets in them.
struct SearchRange
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// For each detector of `pending` (DetectorTable's pass), the first place in its range where its signature starts and
/// lies whole: one pass over the bytes from the first place where any may start, sixteen at a time, each byte that
/// is an anchor (AnchorSet, where the processor shuffles bytes; else each byte other than zero, as no anchor is
/// one) looked up. The detectors found.
std::uint64_t FindFirstCandidates(vyr::ByteRange bytes, const DetectorTable& table,
                                  const vyr::vector_t<SearchRange>& ranges, std::uint64_t pending,
                                  vyr::vector_t<std::size_t>& firsts) noexcept;

/// For each detector of `pending`, every place in its range where its signature starts and lies whole, in order,
/// added to its candidates by the same pass: a search that tries every candidate of each detector reads the bytes once
/// rather than once for each detector. Throws std::bad_alloc where the candidates' memory is refused.
void FindCandidates(vyr::ByteRange bytes, const DetectorTable& table, const vyr::vector_t<SearchRange>& ranges,
                    std::uint64_t pending, vyr::vector_t<vyr::vector_t<std::size_t>>& candidates);

} // namespace filesystem_services::file_signature_verifier::detail
