/*
 * Finds where a signature block may start, judges whether the bytes there form one, and decodes
 * its payload. QelFindSignatureMarker yields a candidate position. QelCheckSignatureBlock judges
 * the bytes at the front of a range by header, end marker and checksum, in that order, and
 * QelDecodeSignatureBlock repeats that judgement before it unpacks anything. ParseHeader supplies
 * both with the lengths.
 */
#include "block_format.h"

#include <crypto/asn1/der/base64.h>
#include <crypto/qel/core/signature_block.h>

#include "crc32.h"
#include "entry.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace crypto::qel {
namespace {

constexpr std::uint8_t kStartMarker[] = {'\r', '\n', '=', '!'};
constexpr std::uint8_t kEndMarker[] = {'%', '%'};
constexpr std::size_t kHeaderTextSize = 16;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kPayloadOffset = sizeof(kStartMarker) + kHeaderTextSize;
static_assert(kPayloadOffset + sizeof(kEndMarker) == kQelBlockOverhead);

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kFlagsOffset = 1;
constexpr std::size_t kLengthOffset = 3;
constexpr std::size_t kChecksumOffset = 6;
// The length has three bytes but is loaded as four, from offsets 3 to 6; the mask drops the
// highest, which is the first byte of the checksum.
constexpr std::uint32_t kLengthMask = 0xFFFFFF;
constexpr std::uint16_t kBase64Flag = 0x1;

struct BlockHeader
{
    bool isBase64 = false;
    std::size_t payloadLength = 0;
    std::uint32_t checksum = 0;

    std::size_t TextLength() const
    {
        // Base64EncodedSize counts a terminator that the block does not have. A base64 payload of
        // 100 bytes takes 136 characters, which makes a block of 158 bytes.
        return isBase64 ? asn1::der::Base64EncodedSize(payloadLength) - 1 : payloadLength;
    }
};

// `block` must hold at least 20 bytes, because the header text is copied before the start marker
// is compared. An empty payload is refused like a damaged header.
std::optional<BlockHeader> ParseHeader(ByteSpan block)
{
    char text[kHeaderTextSize + 1] = {};
    std::uint8_t bytes[kHeaderSize + 1];
    std::copy_n(block.offset(sizeof(kStartMarker)), kHeaderTextSize, text);
    if (!block.starts_with(kStartMarker) || asn1::der::Base64Decode(bytes, text) != kHeaderSize || bytes[0] != kVersion)
        return std::nullopt;

    const BlockHeader header{
        .isBase64 = (vyr::LoadLe<std::uint16_t>(bytes, kFlagsOffset) & kBase64Flag) != 0,
        .payloadLength = vyr::LoadLe<std::uint32_t>(bytes, kLengthOffset) & kLengthMask,
        .checksum = vyr::LoadLe<std::uint32_t>(bytes, kChecksumOffset),
    };
    return header.payloadLength != 0 ? std::optional(header) : std::nullopt;
}

QelResult DecodePayload(ByteSpan text, std::size_t length, QelBytes& payload)
{
    QelVector<char> terminated(text.size() + 1);
    std::copy(text.begin(), text.end(), terminated.begin());
    QelBytes decoded(asn1::der::Base64DecodedSize(terminated.data()));
    // The text length does not settle the payload length: 136 characters can carry 100, 101 or 102
    // bytes, so the decoded count must equal the one in the header.
    if (asn1::der::Base64Decode(decoded.data(), terminated.data()) != length)
        return qelErrInvalidFormat;
    decoded.resize(length);
    payload = std::move(decoded);
    return qelOk;
}

} // namespace

QelBlockState QelCheckSignatureBlock(ByteSpan bytes, std::size_t& size)
{
    if (bytes.size() < kQelBlockOverhead)
        return QelBlockState::Incomplete;
    const std::optional<BlockHeader> header = ParseHeader(bytes);
    if (!header)
        return QelBlockState::NotABlock;

    size = header->TextLength() + kQelBlockOverhead;
    // `size` is already set here and tells how many bytes the block needs. The 24-bit length keeps
    // it at or below 22,369,642.
    if (size > bytes.size())
        return QelBlockState::Incomplete;
    if (!bytes.first(size).ends_with(kEndMarker))
        return QelBlockState::NotABlock;
    const bool intact = QelCrc32(0, bytes.subspan(kPayloadOffset, header->TextLength())) == header->checksum;
    return intact ? QelBlockState::Valid : QelBlockState::BadChecksum;
}

std::size_t QelFindSignatureMarker(ByteSpan bytes)
{
    for (ByteSpan rest = bytes; !rest.empty(); rest.remove_prefix(1))
    {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(rest.data(), kStartMarker[0], rest.size()));
        if (found == nullptr)
            break;
        rest = {found, bytes.end()};
        // The second test accepts a marker cut off by the end of the range: "abc\r\n" gives 3.
        // After a mismatch the loop drops this '\r' and searches on.
        if (rest.starts_with(kStartMarker) || ByteSpan(kStartMarker).starts_with(rest))
            return bytes.size() - rest.size();
    }
    return bytes.size();
}

QelResult QelDecodeSignatureBlock(ByteSpan block, QelBytes& payload) noexcept
{
    const bool framed = HaveData(block) && block.size() > kQelBlockOverhead && block.starts_with(kStartMarker) &&
                        block.ends_with(kEndMarker);
    return Enter(framed, [&] {
        const std::optional<BlockHeader> header = ParseHeader(block);
        std::size_t size = 0;
        // The framing test also passes for a block followed by other bytes that happen to finish
        // with the end marker; comparing the sizes refuses it.
        if (!header || QelCheckSignatureBlock(block, size) != QelBlockState::Valid || size != block.size())
            return qelErrInvalidFormat;

        const ByteSpan text = block.subspan(kPayloadOffset, header->TextLength());
        if (header->isBase64)
            return DecodePayload(text, header->payloadLength, payload);
        payload = CopyBytes(text);
        return qelOk;
    });
}

} // namespace crypto::qel
