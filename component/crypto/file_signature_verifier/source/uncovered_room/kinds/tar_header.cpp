#include "uncovered_room/kinds/tar_header.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// Python's int() skips the ASCII separators from here to the space as white space.
constexpr std::uint8_t kPythonSpacesFrom = 0x1C;

/// White space as C's isspace has it in the C locale, which GNU tar and unar skip in front of digits.
bool IsCSpace(std::uint8_t byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

/// The value of a base-256 field (a first byte of 0x80 for a positive value, 0xFF for a negative one), which Python's
/// tarfile and unar read: none for another first byte.
std::optional<std::int64_t> ReadTarBase256(vyr::ByteRange field)
{
    if (field[0] != kTarBase256Positive && field[0] != kTarBase256Negative)
        return std::nullopt;
    std::int64_t value = 0;
    for (const std::uint8_t byte : field.subspan(1))
        value = value * kTarSignedShift + byte;
    if (field[0] == kTarBase256Negative)
        value -= std::int64_t{1} << (CHAR_BIT * (field.size() - 1));
    return value;
}

} // namespace

std::optional<std::int64_t> ReadGnuTarChecksum(vyr::ByteRange field)
{
    const auto* digit = field.begin() + (field[0] == 0 ? 1 : 0);
    digit = std::find_if(digit, field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    if (digit == field.end())
        return std::nullopt;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    if (digit != field.end() && *digit != 0 && !IsCSpace(*digit))
        return std::nullopt;
    return value;
}

namespace {

/// Python's tarfile: base-256, or else the text up to the first NUL, in ASCII, as Python's int() reads it in base 8:
/// white space around (C's, and the separators 0x1C to 0x1F), a sign, a prefix 0o, and single underscores between the
/// digits or behind the prefix; an empty text is 0.
std::optional<std::int64_t> ReadPythonTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto isSpace = [](std::uint8_t byte) { return IsCSpace(byte) || (byte >= kPythonSpacesFrom && byte < ' '); };
    vyr::ByteRange text =
        field.first(static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin()));
    if (std::any_of(text.begin(), text.end(), [](std::uint8_t byte) { return byte >= kTarSignedFrom; }))
        return std::nullopt;
    while (!text.empty() && isSpace(text.front()))
        text = text.subspan(1);
    while (!text.empty() && isSpace(text.back()))
        text = text.first(text.size() - 1);
    if (text.empty())
        return 0;
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text = text.subspan(1);
    // The prefix counts as a digit that an underscore may follow.
    bool afterDigit = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
    {
        text = text.subspan(2);
        afterDigit = true;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        const std::uint8_t byte = text[index];
        if (byte == '_' && afterDigit && index + 1 < text.size() && text[index + 1] != '_')
        {
            afterDigit = false;
            continue;
        }
        if (byte < '0' || byte > '7')
            return std::nullopt;
        value = (value << kOctalBits) | (byte - '0');
        afterDigit = digits = true;
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

/// unar: base-256, or else white space, a sign and decimal digits read in base 8 (an 8 or a 9 counts as a digit of that
/// value), whatever follows them.
std::optional<std::int64_t> ReadUnarTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    const bool negative = digit != field.end() && *digit == '-';
    if (digit != field.end() && (*digit == '-' || *digit == '+'))
        ++digit;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '9'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    return negative ? -value : value;
}

} // namespace

TarChecksums ReadTarChecksumsAtStart(vyr::ByteRange field)
{
    const std::optional<unsigned> common = ReadTarChecksum(field);
    return {common ? std::optional<std::int64_t>(*common) : std::nullopt, ReadGnuTarChecksum(field),
            ReadPythonTarChecksum(field), ReadUnarTarChecksum(field)};
}

} // namespace filesystem_services::file_signature_verifier::detail
