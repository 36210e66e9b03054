/*
 * Scans XML text byte by byte into names, decoded texts and verbatim runs. ReadText takes
 * whitespace run by run and everything else through GetChar, which hands ampersands on to the
 * entity and reference decoders. No state is kept here: results go to the caller's string, and
 * progress is the returned position. A decoder reports malformed input as null, which AtEnd treats
 * like the end of the text, so the loops stop without a test of their own.
 */
#include "text_reading.h"

#include <algorithm>

namespace crypto::xml_dom {
namespace {

// The UTF-8 forms of one to four bytes (RFC 3629 §3).
struct Utf8Form
{
    uint32_t limit; // the first value that needs a longer form
    uint8_t leadBits;
    uint8_t firstLead;
    uint8_t lastLead;
};

// Two-byte leads start at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms. The rows are
// in order of length, so a row's index is also its number of continuation bytes.
constexpr std::array<Utf8Form, 4> kUtf8Forms{
    {{0x80, 0x00, 0x00, 0x7F}, {0x800, 0xC0, 0xC2, 0xDF}, {0x10000, 0xE0, 0xE0, 0xEF}, {0x200000, 0xF0, 0xF0, 0xF4}}};
constexpr uint8_t kContinuationBits = 0x80;
constexpr unsigned kBitsPerContinuation = 6;
constexpr uint32_t kContinuationMask = (1U << kBitsPerContinuation) - 1;

// From here on every byte counts as a letter, which admits the names of all scripts in all encodings.
constexpr unsigned char kFirstForeignLetter = 127;

constexpr uint32_t kDecimal = 10;
constexpr uint32_t kHexadecimal = 16;

char ToLower(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

bool IsAlpha(char character)
{
    const char lower = ToLower(character);
    return static_cast<unsigned char>(character) >= kFirstForeignLetter || (lower >= 'a' && lower <= 'z');
}

bool IsAlphaNum(char character)
{
    return IsAlpha(character) || (character >= '0' && character <= '9');
}

bool IsNameCharacter(char character)
{
    return IsAlphaNum(character) || character == '_' || character == '-' || character == '.' || character == ':';
}

size_t Utf8SequenceLength(uint8_t lead)
{
    for (size_t index = 0; index < kUtf8Forms.size(); ++index)
    {
        if (lead >= kUtf8Forms[index].firstLead && lead <= kUtf8Forms[index].lastLead)
            return index + 1;
    }
    // A stray continuation byte or an impossible lead counts as one byte, so reading still moves
    // forward.
    return 1;
}

// A value too large for four bytes appends nothing.
void ConvertUTF32ToUTF8(uint32_t codePoint, XmlString& output)
{
    const auto* form = std::find_if(kUtf8Forms.begin(), kUtf8Forms.end(),
                                    [&](const Utf8Form& candidate) { return codePoint < candidate.limit; });
    if (form == kUtf8Forms.end())
        return;

    // The lead takes the topmost bits and each continuation byte the next six. For 0x20AC the
    // third form applies and the shift starts at 12, which gives 0xE2, 0x82, 0xAC.
    auto shift = static_cast<unsigned>(form - kUtf8Forms.begin()) * kBitsPerContinuation;
    output += static_cast<char>(form->leadBits | (codePoint >> shift));
    while (shift != 0)
    {
        shift -= kBitsPerContinuation;
        output += static_cast<char>(kContinuationBits | ((codePoint >> shift) & kContinuationMask));
    }
}

// `text` stands after the "&#".
const char* GetCharacterReference(const char* text, XmlString& output, XmlEncoding encoding)
{
    const uint32_t base = *text == 'x' ? kHexadecimal : kDecimal;
    if (base == kHexadecimal)
        ++text;

    // The view is cut to as many digits as the base has, so "a" is no digit in decimal. NUL is
    // never among them, which ends the loop with null when the semicolon is missing. "&#x41;"
    // gives 4 * 16 + 1 = 65, the letter A.
    const std::string_view digits("0123456789abcdef", base);
    uint32_t codePoint = 0;
    for (; *text != ';'; ++text)
    {
        const size_t digit = digits.find(ToLower(*text));
        if (digit == std::string_view::npos)
            return nullptr;
        codePoint = codePoint * base + static_cast<uint32_t>(digit);
    }

    if (encoding == XmlEncoding::Utf8)
        ConvertUTF32ToUTF8(codePoint, output);
    else
        output += static_cast<char>(codePoint);
    return text + 1;
}

const char* GetEntity(const char* text, XmlString& output, XmlEncoding encoding)
{
    // A "&#" that ends the text falls through to the last return and leaves just "#".
    if (text[1] == '#' && text[2] != '\0')
        return GetCharacterReference(text + 2, output, encoding);

    // The comparison is exact and includes the semicolon, so "&lt;" becomes "<" while "&LT;" loses
    // only its ampersand.
    for (const Entity& entity : kEntities)
    {
        if (StringEqual(text, entity.text))
        {
            output += entity.character;
            return text + entity.text.size();
        }
    }
    return text + 1; // an ampersand that starts nothing is dropped
}

const char* GetChar(const char* text, XmlString& output, XmlEncoding encoding)
{
    if (*text == '&')
        return GetEntity(text, output, encoding);

    const size_t length = CharacterLength(*text, encoding);
    // Looks for a NUL before copying, because the lead byte may promise more bytes than the text
    // still has.
    for (size_t index = 1; index < length; ++index)
    {
        if (text[index] == '\0')
            return nullptr;
    }
    output += std::string_view(text, length);
    return text + length;
}

} // namespace

bool IsWhiteSpace(char character)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    return character == ' ' || (character >= '\t' && character <= '\r');
}

bool IsNameStart(char character)
{
    return IsAlpha(character) || character == '_';
}

bool IsZeroWidthMark(const char* text)
{
    return StringEqual(text, kByteOrderMark) || StringEqual(text, "\xEF\xBF\xBE") || StringEqual(text, "\xEF\xBF\xBF");
}

size_t CharacterLength(char lead, XmlEncoding encoding)
{
    // Outside UTF-8, an undetermined encoding included, each byte is a character of its own.
    return encoding == XmlEncoding::Utf8 ? Utf8SequenceLength(static_cast<uint8_t>(lead)) : 1;
}

bool StringEqual(const char* text, std::string_view tag, LetterCase letterCase)
{
    // Lets callers pass null. Further on, a NUL in the text differs from the tag's character and
    // ends the comparison before anything behind it is read.
    if (AtEnd(text))
        return false;
    for (const char expected : tag)
    {
        const char actual = *text++;
        if (letterCase == LetterCase::Exact ? actual != expected : ToLower(actual) != ToLower(expected))
            return false;
    }
    return true;
}

const char* SkipWhiteSpace(const char* text, XmlEncoding encoding)
{
    if (AtEnd(text))
        return nullptr;
    // All the marks skipped here are three bytes long, so the size of one serves for each. Outside
    // UTF-8 the same bytes are ordinary characters.
    for (;;)
    {
        if (IsWhiteSpace(*text))
            ++text;
        else if (encoding == XmlEncoding::Utf8 && IsZeroWidthMark(text))
            text += kByteOrderMark.size();
        else
            return text;
    }
}

const char* ReadName(const char* text, XmlString& name)
{
    // Cleared before the test, so a failed read leaves an empty name and not the previous one.
    // "a:b-2" is read whole, while "2a" gives null.
    name.clear();
    if (AtEnd(text) || !IsNameStart(*text))
        return nullptr;

    const char* end = text;
    while (IsNameCharacter(*end))
        ++end;
    name = std::string_view(text, end);
    return end;
}

const char* ReadText(const char* text, XmlString& value, char endMarker, InnerSpace innerSpace, XmlEncoding encoding)
{
    value.clear();
    text = SkipWhiteSpace(text, encoding);
    while (!AtEnd(text) && *text != endMarker)
    {
        // A run is added only once something other than the end marker is seen behind it, which is
        // how trailing whitespace gets dropped. With "<" as marker, "a  b  <" yields "a b"
        // condensed and "a  b" kept.
        const char* const run = text;
        while (IsWhiteSpace(*text))
            ++text;

        if (text == run)
            text = GetChar(text, value, encoding);
        else if (!AtEnd(text) && *text != endMarker)
            value += innerSpace == InnerSpace::Condensed ? std::string_view(" ") : std::string_view(run, text);
    }
    return AtEnd(text) || AtEnd(text + 1) ? nullptr : text + 1;
}

const char* ReadVerbatim(const char* text, XmlString& value, std::string_view endMarker)
{
    const char* end = text;
    while (!AtEnd(end) && !StringEqual(end, endMarker))
        ++end;
    // Without a marker the value is all the remaining text. Nothing is decoded, so "&lt;" stays
    // four characters.
    value = std::string_view(text, end);
    return AtEnd(end) ? end : end + endMarker.size();
}

} // namespace crypto::xml_dom
