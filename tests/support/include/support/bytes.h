// Short ways to write bytes in a test.
#pragma once

#include <support/files.h>

namespace test {

/// Blanks between the digits are ignored.
Bytes FromHex(std::string_view hex);
/// Lower case, without separators.
std::string ToHex(std::span<const uint8_t> bytes);
Bytes ToBytes(std::string_view text);

} // namespace test
