// One reading of each zip entry: what its local record and its fields tell those who go by them is what its central
// header tells Java.
//
// Java, and so a JAR signature and apksigner, read an entry by its central header alone, and no JAR signature covers
// the headers. Other readers, as measured on signed archives whose fields were changed one at a time (bsdtar 3.6 from
// a file and from a pipe, BusyBox 1.35's unzip, 7-Zip 26.02, unzip 6.0, Python 3.11's zipfile, jarsigner 17):
// - those who read from the start (bsdtar from a pipe, BusyBox) take the flags, the method, the checksum and the sizes
//   from the local header: a local encryption flag alone makes bsdtar write NULs, 7z an empty file and BusyBox stop;
// - BusyBox reads no Zip64 field, and copies a stored entry whose local header states its size as a Zip64 marker to the
//   end of the archive, as `zip -` writes one from a pipe;
// - bsdtar from a pipe ends stored data whose local header announces a descriptor at the first descriptor signature
//   followed by the checksum of the data in front of it, and takes what comes after for the next record;
// - Java refuses ("Invalid CEN header") a central extra field that overruns the header, and a Zip64 field of a size it
//   does not read;
// - bsdtar and BusyBox's unzip, run as root, write the set-user-ID, set-group-ID and sticky bits of the Unix mode that
//   the external attributes or libarchive's field give where Unix made the entry.
// What Java names otherwise (the name, the Unicode Path field, the kind of file) is entry_reading.h's.
#pragma once

#include "format_processors/zip/zip_records.h"

namespace filesystem_services::authenticode::zip {

/// What is read of an entry beside its central header: the header's extra fields, its local record, if there is one,
/// and that record's extra fields.
struct EntryRecords
{
    vyr::ByteRange fields;
    const std::optional<LocalRecord>& record;
    vyr::ByteRange localFields;
};

/// Why some reader reads the entry whose central header is `header` (markers resolved) otherwise than that header tells
/// Java, or Java refuses the header; null when all read it alike. What else the rules read of the central header is
/// read through `directory`, of the local record through `records` (the same stream, in windows of their own). An
/// entry without a local header is left to those who open it.
const char* FindSecondReading(IStreamReader& directory, IStreamReader& records, const CentralHeader& header,
                              const EntryRecords& read);

} // namespace filesystem_services::authenticode::zip
