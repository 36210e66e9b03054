/*
 * Computes an MD2 digest in pieces, with all state kept in the caller's context. Md2Init clears
 * that context, Md2Update cuts the input into 16-byte blocks and holds back what does not fill
 * one, and Md2Final pads the rest and feeds the checksum through as a last block. Md2Final leaves
 * the context changed, so a new message has to start with Md2Init again.
 */
#include "openssl/md2.h"

#include <algorithm>

namespace crypto::crypto_provider {
namespace {

constexpr int kSuccess = 1;
constexpr uint8_t kRounds = 18;

// RFC 1319 §3.2: a permutation of the bytes, built from the digits of pi.
constexpr std::array<uint8_t, 256> kSubstitution = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20,
};

// Folds one block into both the state and the running checksum. `block` may point into
// `context.data`, which is not written here, but not into `context.checksum`, which changes while
// the block is still being read.
void Md2Block(Md2Context& context, const uint8_t* block)
{
    std::array<uint8_t, 3 * kMd2BlockSize> work{};
    // The checksum is chained across blocks: it goes on from the last byte the previous block
    // left, or from zero after Md2Init.
    uint8_t last = context.checksum.back();
    for (size_t i = 0; i < kMd2BlockSize; ++i)
    {
        work[i] = context.state[i];
        work[kMd2BlockSize + i] = block[i];
        work[2 * kMd2BlockSize + i] = block[i] ^ context.state[i];
        context.checksum[i] ^= kSubstitution[block[i] ^ last];
        last = context.checksum[i];
    }

    // The carry runs through all 48 bytes and on into the next round, so neither the bytes nor the
    // rounds can be processed out of order.
    uint8_t carry = 0;
    for (uint8_t round = 0; round < kRounds; ++round)
    {
        for (uint8_t& byte : work)
        {
            byte ^= kSubstitution[carry];
            carry = byte;
        }
        // The sum wraps modulo 256, which keeps the carry a valid index into the table of 256
        // entries.
        carry = static_cast<uint8_t>(carry + round);
    }
    std::copy_n(work.begin(), kMd2BlockSize, context.state.begin());
}

} // namespace

int Md2Init(Md2Context* context)
{
    *context = {};
    return kSuccess;
}

int Md2Update(Md2Context* context, const void* data, size_t length)
{
    const auto* input = static_cast<const uint8_t*>(data);
    // A started block is filled up first. With 10 bytes waiting and 20 arriving, 6 complete the
    // block and the other 14 end up waiting.
    if (context->num != 0)
    {
        const size_t taken = std::min(length, kMd2BlockSize - context->num);
        std::copy_n(input, taken, context->data.begin() + context->num);
        context->num += static_cast<uint32_t>(taken);
        // Without this return the copy at the end would reset `num` to 0 and lose the bytes
        // gathered so far.
        if (context->num < kMd2BlockSize)
            return kSuccess;
        Md2Block(*context, context->data.data());
        input += taken;
        length -= taken;
    }

    for (; length >= kMd2BlockSize; input += kMd2BlockSize, length -= kMd2BlockSize)
        Md2Block(*context, input);
    // Fewer than 16 bytes are left here, so `num` stays below the block size between calls;
    // Md2Final relies on that.
    std::copy_n(input, length, context->data.begin());
    context->num = static_cast<uint32_t>(length);
    return kSuccess;
}

int Md2Final(unsigned char* digest, Md2Context* context)
{
    // The padding is 1 to 16 bytes, each holding the count: 13 waiting bytes get three bytes of
    // value 3, and an empty buffer gets a whole block of 16s.
    const auto padding = static_cast<uint8_t>(kMd2BlockSize - context->num);
    std::fill(context->data.begin() + context->num, context->data.end(), padding);
    Md2Block(*context, context->data.data());

    // A copy, because processing a block changes the checksum.
    const Md2Context::Block checksum = context->checksum;
    Md2Block(*context, checksum.data());
    std::copy_n(context->state.begin(), kMd2DigestSize, digest);
    return kSuccess;
}

} // namespace crypto::crypto_provider
