// How a kind's predicate reads the bytes of a candidate: from the search's view where they lie in it, else from the
// file, each counted against the search's budget.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// A read of the file outside the search's view counts as a page of bytes looked at.
inline constexpr std::uint64_t kOutOfViewCost = 4096;

/// The `buffer.size()` bytes at `start`, which the view may not hold: from the view when it does, else read into
/// `buffer`, counted as looked at, a read outside the view as a page more. sFalse when they do not lie whole in the
/// file. Every read of a predicate comes here, so that each is counted the same way. `buffer` needs no clearing, as
/// what At hands back it read or the view holds, and a check that cleared 4 KiB for each candidate would cost several
/// times what the candidate does.
vyr::result_t At(const ArchiveProbe& probe, std::uint64_t start, vyr::MutableByteRange buffer, vyr::ByteRange& bytes);

/// Hands the `buffer.size()` bytes of the file at `position` to `use`, as At reads them.
template <class Use>
vyr::result_t WithBytes(const ArchiveProbe& probe, std::uint64_t position, vyr::MutableByteRange buffer, const Use& use)
{
    vyr::ByteRange bytes;
    const vyr::result_t read = At(probe, position, buffer, bytes);
    if (read != vyr::sOK)
        return read;
    return use(bytes);
}

/// Reads `Size` bytes at `position` and asks `accepts` about them: sFalse when they do not lie whole in the file.
template <std::size_t Size, class Test>
vyr::result_t MatchRecord(const ArchiveProbe& probe, std::uint64_t position, const Test& accepts)
{
    std::uint8_t record[Size];
    return WithBytes(probe, position, record,
                     [&accepts](vyr::ByteRange bytes) { return accepts(bytes) ? vyr::sOK : vyr::sFalse; });
}

/// Hands the `size` bytes at `position` that a checksum of a structure from `start` covers to `use`; sOK without a
/// look when they reach further than a check does (kCheckReach), sFalse when they do not lie whole in the file.
template <class Use>
vyr::result_t WithSummedBytes(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t position,
                              std::uint64_t size, const Use& use)
{
    if (!vyr::RangeFits(position, size, probe.fileSize))
        return vyr::sFalse;
    if (position < start || position - start + size > kCheckReach)
        return vyr::sOK;
    std::uint8_t buffer[kCheckReach];
    return WithBytes(probe, position, vyr::MutableByteRange(buffer).first(static_cast<std::size_t>(size)), use);
}

/// Whether the CRC-32 of `size` bytes at `position`, kept to `mask`, is `expected`, as far as a check from `start`
/// reaches.
vyr::result_t HasCrc32(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t position, std::uint64_t size,
                       std::uint32_t mask, std::uint32_t expected);

/// The `size` bytes at the probe's position, which the view holds wherever they lie in the file (a check reaches no
/// further than kCheckReach), counted as looked at; none when they run past the end of the file.
std::optional<vyr::ByteRange> Front(const ArchiveProbe& probe, std::size_t size);

vyr::result_t Found(bool found);

/// The `buffer.size()` bytes from `back` bytes in front of the probe's position, as At reads them.
vyr::result_t Around(const ArchiveProbe& probe, std::uint64_t back, vyr::MutableByteRange buffer,
                     vyr::ByteRange& bytes);

} // namespace filesystem_services::file_signature_verifier::detail
