// A hasher that recognises a PE image while it is fed, in pieces of any size.
#pragma once

#include "gost_hasher.h"
#include "pe_layout.h"

namespace crypto::qel {

/// Unlike the verification of objects it wants the data directory to end with the optional header, and all of that
/// header to be there. Anything else is hashed as it is.
class QelPeHasher final : public QelHasher
{
public:
    explicit QelPeHasher(QelHashAlgorithm algorithm) noexcept : plain_(algorithm), zeroing_(algorithm) {}

    QelHashAlgorithm GetAlgorithm() const noexcept override { return plain_.GetAlgorithm(); }
    void Update(ByteSpan data) noexcept override;
    void Final(std::uint8_t* digest) noexcept override;
    void Reset() noexcept override { *this = QelPeHasher(GetAlgorithm()); }
    QelHasherPtr Clone() const override { return std::make_unique<QelPeHasher>(*this); }

private:
    /// What is being read; each of the first five ends at `stageEnd_`.
    enum class Stage
    {
        DosHeader,
        DosStub,
        Magic,
        DirectoryEntryCount,
        DataDirectory,
        Image,
        PlainContent,
    };

    /// Enough for the NT headers up to the data directory, and for any piece of that directory.
    static constexpr std::size_t kBufferSize = 256;

    void Consume(ByteSpan piece) noexcept;
    void FeedZeroing(ByteSpan piece, std::uint64_t offset) noexcept;
    Stage FinishStage() noexcept;
    Stage FinishFixedHeaders() noexcept;

    QelGostHasher plain_;
    QelGostHasher zeroing_; ///< Forks off `plain_` where the NT headers begin.
    Stage stage_ = Stage::DosHeader;
    std::uint64_t position_ = 0;
    std::uint64_t stageEnd_ = pe::kDosHeaderSize;
    std::uint64_t headersOffset_ = 0; ///< Of the bytes collected in `headers_`.
    std::uint8_t headers_[kBufferSize] = {};
    pe::ZeroRanges zeroRanges_;
};

} // namespace crypto::qel
