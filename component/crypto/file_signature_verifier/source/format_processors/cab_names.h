// The names of a cabinet's files as readers write them ([MS-CAB] 2.4): cabextract 1.9, 7-Zip 26.02, bsdtar 3.6, unar
// 1.10 and gcab 1.5, as measured on cabinets whose names were changed one at a time.
//
// - All of them take a backslash for a separator, and all but cabextract a slash, which it writes as a backslash in
//   the file's name. They write a name that starts with a separator, holds a ".." part or starts with a drive letter
//   elsewhere than it says: cabextract writes ".." as "xx", 7z drops it, unar writes it as "__Parent__", gcab as the
//   path of the folder above and bsdtar refuses the file; bsdtar and unar drop a drive letter, and all drop a leading
//   separator. All drop a "." part that another part follows, writing "a\.\b" as "a/b", and an empty one ("a\\b");
//   they part ways over a "." that ends the name (ReadParts).
// - A name under the attribute that says it is UTF-8 (_A_NAME_IS_UTF) that is not UTF-8 cabextract writes with U+FFFD,
//   7z as its bytes, unar escaped and bsdtar not at all; one beyond ASCII without it unar decodes as it guesses the
//   cabinet's code page from all its names (Latin-1's 0xE9 beside a UTF-8 "é" becomes "é", where the others write the
//   byte), so only a name of UTF-8 is read alike.
// - bsdtar composes a name under that attribute as it composes a zip entry's name under its UTF-8 flag.
// - Two files of one path, as the readers write it, are one file over the other.
// - cabextract reads the files right behind the folders, the others where the header says they are.
#pragma once

#include "hash_calculating_reader.h"

namespace filesystem_services::authenticode {

/// Why a reader writes some file of the cabinet, of `cabinetSize` bytes, under another name than it has, outside the
/// folder it extracts to, or over another file, or reads other files than another reader; null where none does, and
/// where the header or the file table cannot be read (as then no reader reads it).
const char* FindMisreadCabinetName(IHashCalculatingReader& reader, std::uint64_t cabinetSize);

} // namespace filesystem_services::authenticode
