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
    /// bytes as they are; and readers write the content out as a file of its own, which is searched whole as they
    /// write it, inflated.
    Unsigned,
    /// The data is the signature itself, behind a marker of the given size. Stored, only the marker and the
    /// signature's own room lie open.
    Signature,
};

/// How much of an entry's local header lies open.
enum class LocalHeaderRoom
{
    /// Its extra fields, where the checks read the entry: they compare its name, method, checksum, sizes and lengths
    /// with the central header and the data, which leaves no more than four free bytes in a row, too few for the start
    /// of any archive that the guard looks for.
    ExtraFields,
    /// All but its signature, where nothing reads the entry.
    Whole,
};

/// Declares the central header but for its signature: what it holds beside what the checks compare (versions, flags,
/// times, attributes, extra fields, the comment) lies open. `header` has its markers resolved.
void AddCentralHeaderRoom(const CentralHeader& header, UncoveredRoom& room);

/// Declares the entry's local header as `local` says, and its data as `data` says; of a signature, all but what
/// `verdict` names, the signature that gave the verdict being this entry's. Gives the local record from its header to
/// the end of its data; nothing for an entry without a local header, which no check accepts. `inflated`, if given, is
/// the content of the entry as a check has read it already (to its declared size, its checksum holding), which the
/// search takes for what readers write out of unsigned data instead of inflating it again.
std::optional<StreamSpan> AddLocalRecordRoom(IStreamReader& reader, const CentralHeader& header,
                                             std::uint64_t archiveStart, LocalHeaderRoom local, EntryData data,
                                             const SignedParts& verdict, UncoveredRoom& room,
                                             std::uint32_t markerSize = 0,
                                             std::shared_ptr<const vyr::Bytes> inflated = nullptr);

/// Declares what lies behind each of the local `records` up to the next, and behind the last up to `end`: the
/// descriptors, which the checks compare, and any room that a check refused where it had read the records. A hint that
/// stands for those checks does not speak for what a reader from the start finds there.
void AddGapsBetween(vyr::vector_t<StreamSpan> records, std::uint64_t end, UncoveredRoom& room);

} // namespace filesystem_services::authenticode::zip
