// The lexical level of the parser. Every function takes and returns positions in NUL-terminated text, accepts null
// and never reads past the NUL.
#pragma once

#include <crypto/xml_dom/xml_base.h>

#include <array>
#include <string_view>

namespace crypto::xml_dom {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kDeclarationStart = "<?xml";
inline constexpr std::string_view kCommentStart = "<!--";
inline constexpr std::string_view kCommentEnd = "-->";
inline constexpr std::string_view kCdataStart = "<![CDATA[";
inline constexpr std::string_view kCdataEnd = "]]>";
inline constexpr std::string_view kEndTagStart = "</";

struct Entity
{
    std::string_view text;
    char character;
};

inline constexpr std::array<Entity, 5> kEntities{
    {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};

enum class LetterCase
{
    Exact,
    Ignored
};

// What becomes of a run of whitespace inside a text. Whitespace at its ends is always dropped.
enum class InnerSpace
{
    Kept,
    Condensed
};

inline bool AtEnd(const char* text)
{
    return !text || *text == '\0';
}

bool IsWhiteSpace(char character);
bool IsNameStart(char character);
// The byte-order mark, U+FFFE or U+FFFF.
bool IsZeroWidthMark(const char* text);
// The number of bytes in the character that begins with `lead`.
size_t CharacterLength(char lead, XmlEncoding encoding);

// Whether the text begins with `tag`.
bool StringEqual(const char* text, std::string_view tag, LetterCase letterCase = LetterCase::Exact);

// Null when the text has ended already; the NUL when only whitespace is left.
const char* SkipWhiteSpace(const char* text, XmlEncoding encoding);

// Null when no name begins here.
const char* ReadName(const char* text, XmlString& name);

// Decodes the text before `endMarker` and returns the position after the marker; null when the text is malformed or
// nothing follows the marker.
const char* ReadText(const char* text, XmlString& value, char endMarker, InnerSpace innerSpace, XmlEncoding encoding);

// Copies the bytes before `endMarker` and returns the position after the marker, or the NUL when there is none.
const char* ReadVerbatim(const char* text, XmlString& value, std::string_view endMarker);

} // namespace crypto::xml_dom
