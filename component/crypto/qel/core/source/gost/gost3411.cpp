#include "gost3411.h"

#include "bignum.h"
#include "gost3411_compress.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace crypto::qel {
namespace {

/// Ends the message; it is also every byte of the initial value of the short digest.
constexpr std::uint8_t kOne = 0x01;

void Add(QelGost3411Block& sum, const QelGost3411Block& addend)
{
    Limb carry = 0;
    for (std::size_t i = 0; i < QelGost3411Block::kWords; ++i)
        sum.words[i] = AddLimbs(sum.words[i], addend.words[i], carry);
}

} // namespace

QelGost3411State::QelGost3411State(std::size_t digestLength, QelGost3411Path path) noexcept
    : digestLength_(digestLength), compress_(QelSelectGost3411Compress(path))
{
    if (digestLength != kGost3411BlockSize)
        std::memset(h_.words, kOne, sizeof(h_.words));
}

QelGost3411State::~QelGost3411State()
{
    explicit_bzero(h_.words, sizeof(h_.words));
    explicit_bzero(sum_.words, sizeof(sum_.words));
    explicit_bzero(buffer_, sizeof(buffer_));
}

void QelGost3411State::Update(ByteSpan data) noexcept
{
    while (!data.empty())
    {
        const ByteSpan piece = data.take(std::min(data.size(), kGost3411BlockSize - buffered_));
        if (piece.size() == kGost3411BlockSize)
        {
            ProcessBlock(piece.data(), kGost3411BlockSize);
            continue;
        }
        std::copy(piece.begin(), piece.end(), buffer_ + buffered_);
        buffered_ = (buffered_ + piece.size()) % kGost3411BlockSize;
        if (buffered_ == 0)
            ProcessBlock(buffer_, kGost3411BlockSize);
    }
}

void QelGost3411State::Final(std::uint8_t* digest) noexcept
{
    std::fill(buffer_ + buffered_, std::end(buffer_), 0);
    buffer_[buffered_] = kOne;
    ProcessBlock(buffer_, buffered_);
    compress_(h_, {}, bitCount_);
    compress_(h_, {}, sum_);

    // The short digest is the more significant half.
    std::memcpy(digest, vyr::AsBytes(h_.words, sizeof(h_.words)).last(digestLength_).data(), digestLength_);
}

void QelGost3411State::ProcessBlock(const std::uint8_t* bytes, std::size_t messageBytes) noexcept
{
    QelGost3411Block block;
    std::memcpy(block.words, bytes, sizeof(block.words));
    compress_(h_, bitCount_, block);
    Add(bitCount_, {{messageBytes * CHAR_BIT}});
    Add(sum_, block);
}

} // namespace crypto::qel
