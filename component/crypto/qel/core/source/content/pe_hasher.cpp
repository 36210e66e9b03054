/*
 * Hashes a stream and, if it proves to be a PE image, blanks the checksum and certificate-table
 * entry on the way. Until that is settled two hashers are kept: plain_ takes the bytes as they
 * are, while zeroing_ forks off it at the NT headers and takes the blanked ones. Update moves
 * through the stages by position, and the stage reached decides which hasher takes the rest and
 * gives the digest.
 */
#include "pe_hasher.h"

#include <algorithm>

namespace crypto::qel {

void QelPeHasher::Update(ByteSpan data) noexcept
{
    while (stage_ != Stage::Image && stage_ != Stage::PlainContent)
    {
        // The end of a stage is tested before empty data, so a stage of no length ends without
        // input, such as the stub when the NT headers begin at 64. An image that ends with its
        // data directory also reaches Image this way.
        if (position_ == stageEnd_)
            stage_ = FinishStage();
        else if (!data.empty())
            Consume(data.take(std::min<std::uint64_t>({data.size(), stageEnd_ - position_, kBufferSize})));
        else
            return;
    }
    (stage_ == Stage::Image ? zeroing_ : plain_).Update(data);
}

// Content that ends before the Image stage is hashed as it is, however much its start looked like
// an image.
void QelPeHasher::Final(std::uint8_t* digest) noexcept
{
    (stage_ == Stage::Image ? zeroing_ : plain_).Final(digest);
}

void QelPeHasher::Consume(ByteSpan piece) noexcept
{
    // plain_ gets these bytes in every stage here, because the later checks may still turn the
    // content down.
    plain_.Update(piece);
    if (stage_ == Stage::DataDirectory)
        FeedZeroing(piece, position_);
    else if (stage_ != Stage::DosStub)
        std::copy(piece.begin(), piece.end(), headers_ + (position_ - headersOffset_));
    position_ += piece.size();
}

void QelPeHasher::FeedZeroing(ByteSpan piece, std::uint64_t offset) noexcept
{
    std::uint8_t zeroed[kBufferSize];
    std::copy(piece.begin(), piece.end(), zeroed);
    pe::ApplyZeroRanges(zeroRanges_, offset, {zeroed, piece.size()});
    zeroing_.Update({zeroed, piece.size()});
}

QelPeHasher::Stage QelPeHasher::FinishStage() noexcept
{
    switch (stage_)
    {
    case Stage::DosHeader:
    {
        const std::optional<std::uint32_t> offset = pe::GetNtHeadersOffset(headers_);
        stageEnd_ = offset.value_or(0);
        return offset ? Stage::DosStub : Stage::PlainContent;
    }
    case Stage::DosStub:
        // Nothing before the NT headers is blanked, so the state so far serves both hashers. The
        // header buffer is then filled again from its start.
        zeroing_ = plain_;
        headersOffset_ = position_;
        stageEnd_ = headersOffset_ + pe::kMagicEnd;
        return Stage::Magic;
    case Stage::Magic:
    {
        const QelFileFormat format = pe::GetFormat(headers_);
        stageEnd_ = headersOffset_ + pe::GetDataDirectoryOffset(format);
        return format != qelFileFormatUnspecified ? Stage::DirectoryEntryCount : Stage::PlainContent;
    }
    case Stage::DirectoryEntryCount:
        return FinishFixedHeaders();
    default:
        return Stage::Image;
    }
}

QelPeHasher::Stage QelPeHasher::FinishFixedHeaders() noexcept
{
    const QelFileFormat format = pe::GetFormat(headers_);
    stageEnd_ = headersOffset_ + pe::kOptionalHeaderOffset +
                vyr::LoadLe<std::uint16_t>(headers_, pe::kOptionalHeaderSizeOffset);
    // The directory has to end where the optional header does. For a 64-bit image with 16 entries
    // that is 136 + 128 = 264 bytes from the NT headers, so the size field must hold 240, as 24 +
    // 240 = 264.
    if (stageEnd_ != position_ + pe::GetDirectoryEntryCount(headers_, format) * pe::kDirectoryEntrySize)
        return Stage::PlainContent;
    zeroRanges_ = pe::GetZeroRanges(headers_, format, headersOffset_);
    // Catches zeroing_ up with the headers collected since the fork, now that the ranges are
    // known.
    FeedZeroing({headers_, pe::GetDataDirectoryOffset(format)}, headersOffset_);
    return Stage::DataDirectory;
}

} // namespace crypto::qel
