/*
 * Works out the bytes that certain zip readers write for a stored entry name, so that
 * WrittenPaths::Add can compare them as paths. One transformation decodes UTF-8 and joins
 * characters with the marks that follow them, one maps or drops single bytes, and one decodes each
 * byte as code page 437 into UTF-8. Each builds a new buffer from the name and keeps no state
 * between calls. Add asks for them only when a name has bytes beyond ASCII: the UTF-8 flag chooses
 * between the first and the last, while the second runs either way.
 */
#include "format_processors/zip/reader_names.h"

#include "format_processors/zip/unicode_tables.h"
#include "format_processors/zip/zip_format.h"

#include <vyr/text/code_point.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace filesystem_services::authenticode::zip {
namespace {

constexpr std::uint8_t kFirstByteBeyondAscii = 0x80;

using unicode::kCombiningClasses;
using unicode::kComposites;

/// Below this no character has a combining class or composes with the one before it, so a name of such characters (an
/// ASCII name, or one of Latin-1) is written as stored.
constexpr char32_t kFirstComposingCharacter = 0x0300;
// ComposeUtf8 skips both tables below this bound, so a table entry under it would be silently
// ignored; the build stops instead.
static_assert(std::ranges::all_of(kComposites,
                                  [](const auto& pair) { return pair.second >= kFirstComposingCharacter; }));
// Checking the first run is enough because the runs are sorted by their first character.
static_assert(kCombiningClasses[0].first >= kFirstComposingCharacter);

// The search needs runs that are sorted and do not overlap: then only the last run starting at or
// before the character can hold it. A character before the first run or in a gap between runs has
// class 0.
std::uint8_t CombiningClassOf(char32_t character) noexcept
{
    const auto* const after =
        std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), character,
                         [](char32_t key, const unicode::CombiningClass& run) { return key < run.first; });
    if (after == std::begin(kCombiningClasses))
        return 0;
    const unicode::CombiningClass& run = *std::prev(after);
    return character <= run.last ? run.value : 0;
}

/// Hangul's syllables are composed by arithmetic (Unicode §3.12).
constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadingBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
// One below the first trailing consonant, so that offset 0 means none; the count of 28 includes
// that case.
constexpr char32_t kTrailingBase = 0x11A7;
constexpr char32_t kLeadingCount = 19;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailingCount = 28;
constexpr char32_t kSyllableCount = kLeadingCount * kVowelCount * kTrailingCount;

// Takes a syllable in two steps. U+1112 and U+1161 give 0xAC00 + (18 * 21 + 0) * 28 = U+D558; that
// and U+11AB give 0xD558 + 4 = U+D55C.
std::optional<char32_t> ComposeHangul(char32_t first, char32_t second) noexcept
{
    if (first >= kLeadingBase && first < kLeadingBase + kLeadingCount && second >= kVowelBase &&
        second < kVowelBase + kVowelCount)
        return kSyllableBase + ((first - kLeadingBase) * kVowelCount + (second - kVowelBase)) * kTrailingCount;
    // A remainder of 0 means the syllable has no trailing consonant yet; one that has takes no
    // second.
    const bool isLeadingAndVowel = first >= kSyllableBase && first < kSyllableBase + kSyllableCount &&
                                   (first - kSyllableBase) % kTrailingCount == 0;
    if (isLeadingAndVowel && second > kTrailingBase && second < kTrailingBase + kTrailingCount)
        return first + (second - kTrailingBase);
    return std::nullopt;
}

/// What unzip makes of each byte from 0x80 on, as it wrote each of them alone in a name; 0 where it dropped the byte.
constexpr std::array<std::uint8_t, 128> kUnzipFromOem = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5, 0xC9, 0xE6, 0xC6,
    0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0x00, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83, 0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1,
    0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xC1, 0xC2, 0xC0, 0xA9,
    0xA6, 0xA6, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B, 0x2B, 0x2D, 0x2D, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2D, 0x2D,
    0xA6, 0x2D, 0x2B, 0xA4, 0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0xA6, 0x5F, 0xA6, 0xCC,
    0xAF, 0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4, 0xAD, 0xB1,
    0x3D, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xA6, 0xA0,
};

/// Code page 437 from 0x80 on, as Python's codec decodes it.
constexpr std::array<char16_t, 128> kCodePage437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void AppendUtf8(vyr::Bytes& text, char32_t character)
{
    char bytes[vyr::text::utf8::kMaxBytes];
    const std::size_t count = vyr::text::utf8::encode_code_point(character, bytes);
    text.insert(text.end(), bytes, bytes + count);
}

} // namespace

std::optional<char32_t> ComposePair(char32_t first, char32_t second) noexcept
{
    if (const std::optional<char32_t> syllable = ComposeHangul(first, second))
        return syllable;
    // The binary search relies on kComposites being sorted by first character, then by second.
    const auto* const found = std::lower_bound(std::begin(kComposites), std::end(kComposites), std::tie(first, second),
                                               [](const unicode::Composite& composite, const auto& key) {
                                                   return std::tie(composite.first, composite.second) < key;
                                               });
    // The search stops at the first pair not below the key, which may be a different pair or the
    // end.
    if (found == std::end(kComposites) || found->first != first || found->second != second)
        return std::nullopt;
    return found->composed;
}

// Composes in one pass over the characters in stored order, without decomposing or reordering them
// first.
vyr::Bytes ComposeUtf8(vyr::ByteRange name)
{
    // Whole characters are kept until the end because composing replaces an earlier one, and its
    // UTF-8 length may change: "e" takes one byte, U+00E9 two.
    vyr::vector_t<char32_t> characters;
    // The last starter, the class of the last character left behind it (0 where none is), and whether those left behind
    // it rise in class, none a starter.
    std::optional<std::size_t> starter;
    std::uint8_t lastClass = 0;
    bool rising = true;
    const std::string_view text = vyr::AsText(name);
    for (const char* next = text.data(); next != text.data() + text.size();)
    {
        char32_t character = 0;
        const std::size_t used = vyr::text::utf8::decode_code_point(next, text.data() + text.size(), character);
        // One malformed sequence returns the whole name as stored, dropping what was composed so
        // far.
        if (used == 0)
            return vyr::Bytes(name.begin(), name.end());
        next += used;
        const bool composing = character >= kFirstComposingCharacter;
        const std::uint8_t value = composing ? CombiningClassOf(character) : 0;
        // A mark left behind the starter blocks a later one of the same or a lower class. In "a",
        // U+0327 (class 202), U+0301 (class 230), the first mark finds no composite and stays, yet
        // the second passes it and makes U+00E1, giving U+00E1, U+0327.
        const bool reaches = composing && starter && rising && (lastClass == 0 || lastClass < value);
        if (const auto composed = reaches ? ComposePair(characters[*starter], character) : std::nullopt)
        {
            // The mark is absorbed rather than left behind, so lastClass and rising stay as they
            // are for the next one.
            characters[*starter] = *composed;
            continue;
        }
        if (value == 0)
        {
            // An index, since the vector may reallocate as it grows.
            starter = characters.size();
            lastClass = 0;
            rising = true;
        }
        else
        {
            // Once false, this holds until the next starter, so no further mark composes with the
            // current one.
            rising = rising && value > lastClass;
            lastClass = value;
        }
        characters.push_back(character);
    }
    vyr::Bytes composed;
    for (const char32_t character : characters)
        AppendUtf8(composed, character);
    return composed;
}

bool UnzipTranslates(std::uint16_t madeBy, std::uint32_t externalAttributes) noexcept
{
    constexpr std::uint8_t kVersionMask = 0xFF;
    constexpr std::uint8_t kMsDos = 0;
    constexpr std::uint8_t kOs2 = 6;
    constexpr std::uint8_t kNtfs = 11;
    /// Versions in tenths.
    constexpr std::uint8_t kNtfsVersionTranslated = 50;
    constexpr std::uint8_t kMsDosVersionsKept[] = {25, 26, 40};

    const std::uint8_t system = MadeOn(madeBy);
    const auto version = static_cast<std::uint8_t>(madeBy & kVersionMask);
    if (system == kOs2)
        return true;
    if (system == kNtfs)
        return version == kNtfsVersionTranslated;
    if (system != kMsDos)
        return false;
    const bool keptVersion = std::ranges::find(kMsDosVersionsKept, version) != std::end(kMsDosVersionsKept);
    // For MS-DOS, both conditions must hold to keep the bytes: version 25 with a zero high half is
    // still translated.
    return !(keptVersion && (externalAttributes >> external_attributes::kUnixModeShift) != 0);
}

// The result is single bytes, not UTF-8, and different names can meet in it. Translated, the bytes
// C3 A9 of "é" and C5 A9 of "ũ" both become 2B AE.
vyr::Bytes NameAsUnzipWrites(vyr::ByteRange name, std::uint16_t madeBy, std::uint32_t externalAttributes)
{
    constexpr std::uint8_t kDroppedUntranslated = 0xFF;
    const bool translates = UnzipTranslates(madeBy, externalAttributes);
    vyr::Bytes written;
    for (const std::uint8_t byte : name)
    {
        // Zero where unzip drops the byte.
        std::uint8_t value = byte;
        // The table comes first, so 0xFF becomes 0xA0 when translated and is dropped only when it
        // is not.
        if (byte >= kFirstByteBeyondAscii && translates)
            value = kUnzipFromOem[byte - kFirstByteBeyondAscii];
        else if (byte == kDroppedUntranslated)
            value = 0;
        if (value != 0)
            written.push_back(value);
    }
    return written;
}

// Each byte becomes one character, so a UTF-8 "é" (C3 A9) turns into U+251C, U+2310, six bytes in
// the result. No byte is dropped, and different names stay different.
vyr::Bytes DecodeCodePage437(vyr::ByteRange name)
{
    vyr::Bytes written;
    for (const std::uint8_t byte : name)
        AppendUtf8(written, byte < kFirstByteBeyondAscii ? byte : kCodePage437[byte - kFirstByteBeyondAscii]);
    return written;
}

} // namespace filesystem_services::authenticode::zip
