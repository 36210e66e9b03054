/*
 * Builds the serial number by stepping back through the two-character groups: with 8 characters
 * the offsets are 6, 3 and 0, and an empty input gives an empty serial.
 */
#include "extended_signature_info.h"

namespace crypto::signature_checking {

vyr::u16string_t ConvertSerialNumber(vyr::u16string_view groups)
{
    constexpr std::size_t kGroupSize = 2;
    constexpr std::size_t kStride = kGroupSize + 1;

    vyr::u16string_t serial;
    serial.reserve((groups.size() + 1) / kStride * kGroupSize);
    for (std::size_t fromEnd = kGroupSize; fromEnd <= groups.size(); fromEnd += kStride)
        serial += groups.substr(groups.size() - fromEnd, kGroupSize);
    return serial;
}

} // namespace crypto::signature_checking
