// A walk of a deflate stream (RFC 1951) over the covered bytes in front of a room, by its blocks and codes, that finds
// where the stream ends or fails as zlib's inflating does without writing out what it decodes.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <cstdint>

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

/// How a stream's stored blocks state their length.
enum class StoredLengths : std::uint8_t
{
    /// Its length and then the length's complement, as zlib and 7z read them.
    WithComplement,
    /// Its length alone, the data straight behind it, as unar reads a solid NSIS installer's stream. Only where the
    /// walk runs on past the covered bytes, or a stored block's data does, does it run on: the errors of zlib's at
    /// which 7z reads on stop it, as the stream is walked as zlib reads it too (CarryNsis), and unar was seen to fail
    /// in the covered bytes of a solid installer that makensis made of random bytes, whose stored blocks it so
    /// misreads.
    Alone,
};

struct DeflateWalk
{
    DeflateEnd how = DeflateEnd::RunsOn;
    /// Where the stream ends, counted from the header's start, when it does.
    std::uint64_t end = 0;
};

/// Walks the deflate stream that starts at `at` in the covered bytes from the header's start, reading them as
/// CoveredFrom does a window at a time, and decoding each block's codes as zlib does, counting the bytes that they
/// write but writing none. Each byte that it reads costs one against the checks' budget, and each block's header a
/// candidate's check, so that one walk costs what its bytes do however much they write, while many over the same
/// bytes run the budget out. Stored blocks' lengths are read as `lengths` says; where they stand alone, an empty
/// stored block, which unar refuses, stops the walk.
DeflateWalk WalkDeflate(const CarriedHeader& header, std::uint64_t at,
                        StoredLengths lengths = StoredLengths::WithComplement);

} // namespace filesystem_services::file_signature_verifier::detail
