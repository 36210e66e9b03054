#include <crypto/asn1/der/bit_string.h>
#include <vyr/exception.h>

#include <climits>

namespace crypto::asn1::der {
BitString::BitString(vyr::ByteRange bits, std::uint8_t unusedBitCount) : data(bits), unusedBits(unusedBitCount)
{
    VYR_CHECK(unusedBits < CHAR_BIT);
    VYR_CHECK(unusedBits == 0 || !data.empty());
    VYR_CHECK(data.empty() || (data.back() & ((1U << unusedBits) - 1)) == 0);
}
} // namespace crypto::asn1::der
