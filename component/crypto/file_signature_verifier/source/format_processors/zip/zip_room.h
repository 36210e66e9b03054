// The bytes in a zip entry's records that the signature of a package leaves out, as the guard of uncovered room wants
// them: streaming readers walk these records, and other readers search them for archives of their own.
#pragma once

#include "format_processors/zip/zip_records.h"
#include "uncovered_room/uncovered_room.h"

namespace filesystem_services::authenticode::zip {

/// What the signature that gives the verdict makes of an entry's data.
enum class EntryData
{
    /// It vouches for the data.
    Signed,
    /// Nobody vouches for it. Compressed data counts too, as a deflate stream may hold stored blocks that keep their
    /// bytes as they are.
    Unsigned,
    /// The data is the signature itself, behind a marker of the given size. Stored, only the marker and the
    /// signature's own room lie open.
    Signature,
};

/// Declares the entry's central and local headers but for their signatures: what they hold beside what the checks
/// compare (versions, flags, times, attributes, extra fields, the comment) lies open. Then its data as `data` says.
/// `header` has its markers resolved. Gives the local record from its header to the end of its data; nothing for an
/// entry without a local header, which no check accepts, and whose central header's room alone is declared.
std::optional<StreamSpan> AddEntryRoom(IStreamReader& reader, const CentralHeader& header, std::uint64_t archiveStart,
                                       EntryData data, UncoveredRoom& room, std::uint32_t markerSize = 0);

/// Declares what lies behind each of the local `records` up to the next, and behind the last up to `end`: the
/// descriptors, which the checks compare, and any room that a check refused where it had read the records. A hint that
/// stands for those checks does not speak for what a reader from the start finds there.
void AddGapsBetween(vyr::vector_t<StreamSpan> records, std::uint64_t end, UncoveredRoom& room);

} // namespace filesystem_services::authenticode::zip
