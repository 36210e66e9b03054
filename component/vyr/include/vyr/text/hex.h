// Decoding hexadecimal text. An odd number of digits, or any other character, throws std::invalid_argument.
#pragma once

#include <vyr/vector.h>

namespace vyr::text {

/// How the exception's message names a character that is not a digit.
enum class InvalidDigitName
{
    Character,
    /// In decimal, taken as signed: a byte 0xC3 as -61.
    SignedCode,
};

/// Two digits of either case for each byte.
Bytes HexStringToBytes(string_view digits, InvalidDigitName naming = InvalidDigitName::Character);

/// The same after removing white space, commas, colons and semicolons.
Bytes HexTextToBytes(string_view text, InvalidDigitName naming = InvalidDigitName::Character);

} // namespace vyr::text
