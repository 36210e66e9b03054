// The names of zip entries as readers write them where they differ from the stored bytes: composed, as bsdtar writes a
// name under the UTF-8 flag, and translated from the MS-DOS code page, as unzip and Python's zipfile write others.
#pragma once

#include <vyr/range.h>
#include <vyr/vector.h>

#include <optional>

namespace filesystem_services::authenticode::zip {

/// The character that Unicode composes of `first` and `second` (UAX #15's primary composites, and Hangul's syllables),
/// if any.
std::optional<char32_t> ComposePair(char32_t first, char32_t second) noexcept;

/// The UTF-8 name as bsdtar writes it under the UTF-8 flag, composed as by NFC but in the order stored, neither
/// decomposed nor put in canonical order first: "cafe" and U+0301 become "café". A character composes with the last
/// starter where those left between them rise in combining class, each below its own ("u", U+0338, U+0302 become "û"
/// and U+0338), as bsdtar 3.6 wrote each of 9,000 random names of marks and starters. `name` is UTF-8.
vyr::Bytes ComposeUtf8(vyr::ByteRange name);

/// The name as Debian's unzip 6.0 writes it where the header says MS-DOS or OS/2 made the entry, whatever its UTF-8
/// flag: each byte beyond ASCII translated as from code page 850 to ISO 8859-1, some to "+", "-" or the like, one
/// dropped.
vyr::Bytes TranslateAsUnzip(vyr::ByteRange name);

/// The name decoded as code page 437 and written in UTF-8, as Python's zipfile writes a name without the UTF-8 flag.
vyr::Bytes DecodeCodePage437(vyr::ByteRange name);

} // namespace filesystem_services::authenticode::zip
