// A walk of a deflate stream (RFC 1951) over the covered bytes in front of a room, by its blocks and codes, that finds
// where the stream ends or fails as zlib's inflating does without writing out what it decodes.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <cstdint>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// How a deflate stream's walk ended.
enum class DeflateEnd : std::uint8_t
{
    /// The final block ended; DeflateWalk::end is the byte behind it.
    Ends,
    /// An error at which zlib and 7z stop: a block of the reserved type, a stored block whose length's complement is
    /// wrong, a code lengths' code of more codes than its lengths hold, a code that means nothing (a length or
    /// distance code past its alphabet, or one that an incomplete set leaves unused), a distance further back than the
    /// stream has written.
    Stops,
    /// The stream runs on past the covered bytes into the room, or meets an error of zlib's at which 7z was not seen to
    /// stop (a set of literal/length or distance code lengths that zlib refuses, a code lengths' code that leaves codes
    /// unused, a repeat of code lengths with none in front or past their count,
    /// more length or distance codes than deflate has, no code for the end of a block).
    RunsOn,
    /// The checks' budget ran out.
    Spent,
};

/// Where a stream's first stored block starts its lengths, as a walk from there reads it on.
struct DeflateStoredBlock
{
    /// The block's length's first byte, counted from the header's start.
    std::uint64_t at = 0;
    /// The bytes that the stream wrote in front of the block.
    std::uint64_t written = 0;
    /// Whether it is the final block.
    bool final = false;
};

struct DeflateWalk
{
    DeflateEnd how = DeflateEnd::RunsOn;
    /// Where the stream ends, counted from the header's start, when it does.
    std::uint64_t end = 0;
    /// The first stored block that the walk met, where it did.
    std::optional<DeflateStoredBlock> stored;
};

/// Walks the deflate stream that starts at `at` in the covered bytes from the header's start, reading them as
/// CoveredFrom does a window at a time, and decoding each block's codes as zlib does, counting the bytes that they
/// write but writing none. Each byte that it reads costs one against the checks' budget, and each block's header a
/// candidate's check, so that one walk costs what its bytes do however much they write, while many over the same
/// bytes run the budget out.
DeflateWalk WalkDeflate(const CarriedHeader& header, std::uint64_t at);

/// Walks a stream on from its first stored block as unar decodes a solid NSIS installer's: each stored block's length
/// with its data straight behind it, no complement. An empty stored block, which unar refuses, stops it, and so do the
/// errors of zlib's at which 7z reads on, as this walk stands beside zlib's (UnarDeflateCarries) and unar was seen to
/// fail in the covered bytes of a solid installer that makensis made of random bytes, whose stored blocks carry the
/// complement that unar misreads. Only where it runs on past the covered bytes, or a stored block's data does, does it
/// run on.
DeflateWalk WalkDeflateLengthsAlone(const CarriedHeader& header, const DeflateStoredBlock& from);

} // namespace filesystem_services::file_signature_verifier::detail
