// What readers take a zip entry to be: the name under which they write it, and the kind of file they make of it.
//
// Java goes by the central header's stored name alone and takes every entry for a file or, with a slash at its end, a
// folder. Other readers, as measured on archives whose fields were changed one at a time (unzip 6.0, bsdtar 3.6 from
// a file and from a pipe, 7-Zip 26.02, unar 1.10, BusyBox 1.35's unzip, Python 3.11's zipfile):
// - the Unicode Path field (0x7075) gives another name: unzip and 7z take the central header's at versions 0 and 1
//   when its checksum of the stored name holds, bsdtar the local header's at any version (at version 1 only when the
//   checksum holds), unar the local header's at version 1;
// - bsdtar, unar and BusyBox take the local header's name, which may differ from the central one;
// - unar and Python's zipfile end a name at a NUL, or replace it;
// - a name that is not UTF-8 unzip writes as code page 437, unar with its bytes escaped, and Java reads none of the
//   archive;
// - bsdtar composes a name under the UTF-8 flag, which it takes from the local header, from a file as from a pipe
//   (Unicode NFC: "cafe" and U+0301 become "café"); 7z writes an entry beyond ASCII empty where the two headers differ
//   on the flag, and Python's zipfile refuses it; unzip translates the name of an entry that MS-DOS, OS/2 or NTFS
//   made out of code page 850, by the version that made it and whatever the flag says (NameAsUnzipWrites: config/é.txt
//   and config/ũ.txt become one name), and Python's zipfile decodes a name without the flag as code page 437; others
//   write the stored bytes. Such a name is misread only where
//   the reader writes two entries to one path, or one to the path that another's stored name gives (WrittenPaths);
//   names equal but for case stay apart, as Linux keeps them;
// - bsdtar and unar take a backslash for a separator, so "a\b" is written as the file "b" in a folder "a";
// - the Unix mode in the external attributes' high half makes the entry a symbolic link whose target is its content
//   (unzip, bsdtar, 7z, unar, BusyBox; 7z also where the header says MS-DOS made the entry), a device (bsdtar) or a
//   folder that drops the content (bsdtar, 7z), while a FIFO's or a socket's mode makes a regular file in all of them;
//   MS-DOS's folder attribute makes a folder, whatever the Unix mode says, in 7z where the header says MS-DOS, OS/2,
//   NTFS or VFAT made the entry and in bsdtar where it says MS-DOS; bsdtar takes the attributes from libarchive's own
//   extra field (0x6C78) too, in the central header and, from a pipe, in the local one;
// - a name that starts with a slash, holds a ".." part or starts with a drive letter is written elsewhere than where
//   it says: unar takes a backslash for a separator and writes "..\name" into the folder above, unzip does so for
//   names from MS-DOS, bsdtar and unar drop a drive letter, unar one that starts any part too ("a/C:b" becomes
//   "a/b"), and all of them drop a leading slash;
// - unzip drops ASCII's control characters from a name;
// - all of them drop a "." part that another part follows ("./a", "a/./b": bsdtar stores the first from inside a
//   folder, and jarsigner signs it so), and an empty one ("a//b"), where they part ways over a "." that ends a file's
//   name (ReadParts); they make a folder of a name that ends with a slash, whatever content the entry has;
// - of two Unicode Path fields, unzip takes the last.
// An entry that any of them reads so is one whose name or kind the signature does not vouch for as readers see it.
#pragma once

#include "format_processors/reader_paths.h"
#include "format_processors/zip/zip_records.h"

namespace filesystem_services::authenticode::zip {

/// The paths to which readers write the entries of one archive, told one entry at a time.
class WrittenPaths
{
public:
    /// Makes room for an archive of `entries` entries.
    void Reserve(std::size_t entries) { paths_.Reserve(entries); }
    /// Before the entry named `name` is told: its stored path is looked for sooner.
    void Expect(vyr::ByteRange name) const noexcept;
    /// Why some reader writes the entry whose central header is `header`, named `name`, to the path of another that
    /// was told before: where it writes that one or where that one's stored name says. Null when none does; an entry
    /// told again is no other.
    const char* Add(vyr::ByteRange name, const CentralHeader& header);

private:
    ReaderPaths paths_;
};

/// Why some reader writes the entry whose central header is `header` (markers resolved) under another name, as another
/// kind of file, outside the folder it extracts to, or where it writes another entry of the archive, whose entries
/// told before are in `paths`; null when none does. The central header is read through `directory`, the local one
/// through `records` (the same stream, in windows of their own); its offset counts from `archiveStart`.
const char* FindMisreading(IStreamReader& directory, IStreamReader& records, const CentralHeader& header,
                           std::uint64_t archiveStart, WrittenPaths& paths);

/// The same of the first entry that the central headers from `begin` to `end` misread, in an archive whose offsets
/// count from `archiveStart`, read as FindMisreading reads them.
const char* FindMisreadEntry(IStreamReader& directory, IStreamReader& records, std::uint64_t begin, std::uint64_t end,
                             std::uint64_t archiveStart);

} // namespace filesystem_services::authenticode::zip
