// For the tests that write DER by hand, so that they owe nothing to the encoder under test.
#pragma once

#include <support/files.h>

namespace test {

/// The length octets for contents of `size` bytes (X.690 §10.1).
inline Bytes DerLength(size_t size)
{
    constexpr uint8_t kLongForm = 0x80;
    if (size < kLongForm)
        return {static_cast<uint8_t>(size)};

    Bytes octets{kLongForm};
    for (; size != 0; size >>= 8, ++octets.front())
        octets.insert(octets.begin() + 1, static_cast<uint8_t>(size));
    return octets;
}

} // namespace test
