// Decoding hexadecimal text. An odd number of digits, or any other character, throws std::invalid_argument.
#pragma once

#include <vyr/vector.h>

namespace vyr::text {

/// Two digits of either case for each byte.
Bytes HexStringToBytes(string_view digits);

/// The same after removing white space, commas, colons and semicolons.
Bytes HexTextToBytes(string_view text);

} // namespace vyr::text
