/*
 * Streams an object through one buffer and records its last valid signature block, with optional
 * digests of the bytes before it and of the whole. QelScanForSignatureBlock reads until a read
 * comes back empty and feeds each piece to a BlockScanner, which passes over decided bytes in
 * order and holds back a tail that may still begin a block. The empty read is fed too, since it
 * makes the scanner settle that tail. FinishDigests comes after that, when the hasher has seen
 * every byte. The last two functions wrap this for memory and for a callback, without hashing.
 */
#include "block_scanner.h"

#include <crypto/qel/core/signature_block.h>

#include "block_format.h"
#include "entry.h"

#include <vyr/vector.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace crypto::qel {
namespace {

/// False blocks can overlap, and each costs a checksum over all it claims. No honest content has them this deep.
constexpr std::uint64_t kMaxWastedChecksumsPerByte = 16;

class BlockScanner
{
public:
    BlockScanner(QelHashAlgorithm algorithm, QelScannedContent& content) : content_(content)
    {
        if (algorithm != qelHashAlgorithmInvalid)
            hasher_.emplace(algorithm);
    }

    /// Takes the next bytes of the content; none mean its end.
    QelResult Feed(ByteSpan bytes)
    {
        const bool atEnd = bytes.empty();
        // With nothing held back the window is scanned in place, and just its undecided tail is
        // copied.
        if (undecidedStart_ == undecided_.size())
        {
            QEL_TRY(Scan(bytes, atEnd));
            undecided_.assign(bytes.begin(), bytes.end());
            undecidedStart_ = 0;
            return qelOk;
        }

        // Dropping decided bytes only when they are the greater half keeps the copying linear.
        if (undecidedStart_ > undecided_.size() / 2)
            undecided_.erase(undecided_.begin(),
                             undecided_.begin() + static_cast<std::ptrdiff_t>(std::exchange(undecidedStart_, 0)));
        undecided_.insert(undecided_.end(), bytes.begin(), bytes.end());
        // Taken after the insert, which may move the storage.
        ByteSpan rest = ByteSpan(undecided_).subspan(undecidedStart_);
        QEL_TRY(Scan(rest, atEnd));
        undecidedStart_ = undecided_.size() - rest.size();
        return qelOk;
    }

    void FinishDigests()
    {
        if (!hasher_)
            return;
        content_.entireDigest = hasher_->Digest();
        content_.checkedDigest = beforeBlock_ ? beforeBlock_->Digest() : QelBytes(content_.entireDigest.size());
    }

private:
    /// Leaves in `bytes` what may be the beginning of a block.
    QelResult Scan(ByteSpan& bytes, bool atEnd)
    {
        for (Pass(bytes, QelFindSignatureMarker(bytes)); !bytes.empty(); Pass(bytes, QelFindSignatureMarker(bytes)))
        {
            std::size_t size = 0;
            const QelBlockState state = QelCheckSignatureBlock(bytes, size);
            // At the end of the content an incomplete block is a false one. It is passed over like
            // the others, so that nothing stays undecided.
            if (state == QelBlockState::Incomplete && !atEnd)
                break;
            if (state == QelBlockState::BadChecksum)
                QEL_TRY(CountWastedChecksum(size));
            // This has to come before Pass, because KeepBlock needs position_ and the hasher as
            // they stand at the first byte of the block.
            if (state == QelBlockState::Valid)
                KeepBlock(bytes.first(size));
            // A valid block is skipped whole, so markers inside it are not looked at. Otherwise
            // the scan moves on by one byte, because a real block may begin within the size that a
            // false one claimed.
            Pass(bytes, state == QelBlockState::Valid ? size : 1);
        }
        return qelOk;
    }

    /// Measures against what was looked at, not what was read, so that the size of the reads changes no result.
    QelResult CountWastedChecksum(std::size_t blockSize)
    {
        // Seventeen false blocks of 1000 bytes at positions 0 to 16 waste 17000 bytes; 17000 / 16
        // = 1062 exceeds the examined end of 1016, so the scan fails. After sixteen of them it is
        // 1000 against 1015, which still passes.
        wastedChecksumBytes_ += blockSize;
        examinedEnd_ = std::max(examinedEnd_, position_ + blockSize);
        return wastedChecksumBytes_ / kMaxWastedChecksumsPerByte > examinedEnd_ ? qelErrInvalidFormat : qelOk;
    }

    // Each valid block replaces the one before, so the last remains. The copied hasher has seen
    // exactly the bytes before the block, while hasher_ goes on over the block for the entire
    // digest.
    void KeepBlock(ByteSpan block)
    {
        content_.block.assign(block.begin(), block.end());
        content_.blockOffset = position_;
        beforeBlock_ = hasher_;
    }

    // Decided bytes leave the scan through here, in order and once each, which keeps the hasher
    // and position_ in step.
    void Pass(ByteSpan& bytes, std::size_t count)
    {
        const ByteSpan passed = bytes.take(count);
        if (hasher_)
            hasher_->Update(passed);
        position_ += count;
    }

    QelScannedContent& content_;
    std::optional<QelGostHasher> hasher_;
    std::optional<QelGostHasher> beforeBlock_;
    std::uint64_t position_ = 0; ///< Of the first undecided byte.
    // Bytes carried over between feeds. Those before undecidedStart_ are decided and wait to be
    // dropped.
    QelBytes undecided_;
    std::size_t undecidedStart_ = 0;
    std::uint64_t wastedChecksumBytes_ = 0;
    std::uint64_t examinedEnd_ = 0;
};

} // namespace

QelResult QelScanForSignatureBlock(const QelContentReader& reader, std::size_t windowSize, QelHashAlgorithm algorithm,
                                   QelScannedContent& content)
{
    // Left uninitialised, so that a small object touches few of its pages.
    const auto release = [windowSize](std::uint8_t* block) { vyr::WindowAllocator().deallocate(block, windowSize); };
    const std::unique_ptr<std::uint8_t, decltype(release)> window(vyr::WindowAllocator().allocate(windowSize), release);
    // A window of no bytes could give nothing but empty reads, which count as the end of the
    // content.
    if (windowSize == 0 || !window)
        return qelErrBadAlloc;

    content = {};
    BlockScanner scanner(algorithm, content);
    ByteSpan bytes;
    do
    {
        // The size so far is also the offset of the next read.
        if (reader.Read(content.entireSize, {window.get(), windowSize}, bytes) < 0)
            return qelErrCallbackRead;
        content.entireSize += bytes.size();
        QEL_TRY(scanner.Feed(bytes));
    } while (!bytes.empty());

    scanner.FinishDigests();
    return content.block.empty() ? qelSignatureNotFound : qelOk;
}

// The block points into `object` and is valid no longer than that memory. An object of 300 bytes
// gets a window of 300, which takes one full read and an empty one.
QelResult QelFindEmbeddedSignature(ByteSpan object, ByteSpan& block) noexcept
{
    return Enter(!object.empty() && HaveData(object), [&] {
        QelScannedContent content;
        const QelResult result = QelScanForSignatureBlock(
            {QelReadMemory, &object}, std::min(object.size(), kQelScanWindow), qelHashAlgorithmInvalid, content);
        QEL_TRY(result);
        block = object.subspan(content.blockOffset, content.block.size());
        return result;
    });
}

QelResult QelExtractEmbeddedSignatureByCallback(QelReadCallback read, void* context, QelBytes& block,
                                                std::uint64_t& offset) noexcept
{
    return Enter(read != nullptr && context != nullptr, [&] {
        QelScannedContent content;
        const QelResult result =
            QelScanForSignatureBlock({read, context}, kQelScanWindow, qelHashAlgorithmInvalid, content);
        // Without a block, or after an error, the caller's `block` and `offset` keep their old
        // values.
        if (result == qelOk)
        {
            block = std::move(content.block);
            offset = content.blockOffset;
        }
        return result;
    });
}

} // namespace crypto::qel
