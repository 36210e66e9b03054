// Where the signatures of headers that may carry their readers on into the room lie in a file's covered bytes, found
// as the file's hashing reads those bytes, so that the guard does not read them a second time to look.
#pragma once

#include <vyr/range.h>
#include <vyr/vector.h>

#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// What a search over the covered bytes in front of the room would find of each carried header's signature
/// (SignedArchiveDetector::carry) in a file that readers recognise, within each detector's reach, gathered from the
/// runs of bytes that the file's hashing hands over in its one pass. The pass over covered bytes (FindCarriedHeaders)
/// then reads only the stretches that hold a signature, or that were not seen whole.
class CoveredSightings
{
public:
    /// `bytes` of the file at `position`, as hashing reads them; a run that goes on from the one before is searched
    /// across the join.
    void See(std::uint64_t position, vyr::ByteRange bytes);
    /// Whether [begin, end) was seen in one run and holds no signature of a carried header wholly.
    bool HoldsNoSignature(std::uint64_t begin, std::uint64_t end) const noexcept;
    void Clear() noexcept;

private:
    struct Run
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };
    void Record(std::uint64_t position);

    vyr::vector_t<Run> runs_;
    /// Where signatures start, in the order seen until a question sorts them.
    mutable vyr::vector_t<std::uint64_t> sightings_;
    mutable bool sorted_ = true;
    /// More signatures than recorded: the sightings tell nothing.
    bool overflowed_ = false;
    /// The last bytes of the latest run, for a signature that starts in them and goes on in the next.
    std::uint8_t tail_[15] = {};
    std::size_t tailSize_ = 0;
};

} // namespace filesystem_services::file_signature_verifier::detail
