// The names of zip entries as readers write them where they differ from the stored bytes: composed, as bsdtar writes a
// name under the UTF-8 flag, and translated from the MS-DOS code page, as unzip and Python's zipfile write others.
#pragma once

#include <vyr/range.h>
#include <vyr/vector.h>

#include <cstdint>
#include <optional>

namespace filesystem_services::authenticode::zip {

/// The character that Unicode 6.0 composes of `first` and `second` (UAX #15's primary composites, and Hangul's
/// syllables), if any: bsdtar knows no later version (unicode_tables.h, made by scripts/make-unicode-tables).
std::optional<char32_t> ComposePair(char32_t first, char32_t second) noexcept;

/// The UTF-8 name as bsdtar writes it under the UTF-8 flag, composed as by NFC but in the order stored, neither
/// decomposed nor put in canonical order first: "cafe" and U+0301 become "café". A character composes with the last
/// starter where those left between them rise in combining class, each below its own ("u", U+0338, U+0302 become "û"
/// and U+0338), as bsdtar 3.6 wrote each of 9,000 random names of marks and starters; a mark that Unicode 6.0 does
/// not have is a starter. `name` is UTF-8.
vyr::Bytes ComposeUtf8(vyr::ByteRange name);

/// Whether Debian's unzip 6.0 translates the name of an entry out of its code page, by the central header's version
/// made by (`madeBy`, the system in its high byte) and external attributes, whatever its UTF-8 flag or the locale:
/// where OS/2 made it, NTFS at version 5.0, or MS-DOS at any version but 2.5, 2.6 and 4.0 with a Unix mode in the
/// attributes' high half, as unzip wrote a name of each byte beyond ASCII under each system and version.
bool UnzipTranslates(std::uint16_t madeBy, std::uint32_t externalAttributes) noexcept;

/// The name as Debian's unzip 6.0 writes it, by the central header's version made by and external attributes: where it
/// translates it, each byte beyond ASCII as from code page 850 to ISO 8859-1, some to "+", "-" or the like, one
/// dropped; elsewhere as stored but for 0xFF, which it drops.
vyr::Bytes NameAsUnzipWrites(vyr::ByteRange name, std::uint16_t madeBy, std::uint32_t externalAttributes);

/// The name decoded as code page 437 and written in UTF-8, as Python's zipfile writes a name without the UTF-8 flag.
vyr::Bytes DecodeCodePage437(vyr::ByteRange name);

} // namespace filesystem_services::authenticode::zip
