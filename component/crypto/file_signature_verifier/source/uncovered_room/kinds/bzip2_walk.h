// A walk of a bzip2 stream's blocks over the covered bytes in front of a room, by each block's tables and codes, that
// finds where the stream ends as its decoders find it, without undoing the sort that the block's symbols code.
#pragma once

#include "uncovered_room/kinds/kinds.h"

#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// Walks the blocks of a bzip2 stream whose first block's magic lies at `at` in the covered bytes from the header's
/// start, of at most `most` symbols each, reading them as CoveredFrom does a window at a time. Each block's symbols are
/// decoded by its Huffman tables up to the one that ends it, as 7z and bzip2 -dc decode them, so that a block's end is
/// found where they find it, whatever its bits spell; each byte read costs one against the checks' budget. Where the
/// stream ends: behind the end's magic and its CRC, in covered bytes; it carries where it runs on into the room, or
/// meets anything that its decoders were not seen to stop at in front of it (a block's tables that give no whole
/// prefix code, a selector past them, too many symbols, a pointer past them, or bits behind a block that start neither
/// a block nor the end); neither where the budget runs out.
MemberWalk WalkBzip2(const CarriedHeader& header, std::uint64_t at, std::uint32_t most);

/// Walks the blocks of the bzip2 stream that NSIS's own bzip2 writes, whose first block's byte lies at `at`, as
/// WalkBzip2 does: each block a byte 0x31 and its pointer, then its map, tables and symbols, with neither CRC nor
/// the randomised flag, and the end a byte 0x17 and the bits up to a whole byte, as makensis writes a solid installer's
/// stream. Bits behind a block that start neither a block nor the end end it, where 7z and unar stop.
MemberWalk WalkNsisBzip2(const CarriedHeader& header, std::uint64_t at);

} // namespace filesystem_services::file_signature_verifier::detail
