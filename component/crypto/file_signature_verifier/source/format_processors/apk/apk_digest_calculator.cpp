/*
 * Hashes an APK from front to back and feeds the same bytes to one calculator for each digest kind
 * asked for. The section sizes must be known beforehand, because the chunked kind hashes its chunk
 * count first and the verity kind fixes its number of tree levels. CalculateContentDigests passes
 * on the bytes before the signing block, the central directory and the end record, in that order,
 * then collects the digests with Finish. The chunked kind starts a new chunk at each section
 * border, while the verity kind sees one unbroken stream.
 */
#include "format_processors/apk/apk_digest_calculator.h"

#include "format_processors/zip/zip_format.h"
#include "hash_calculator_holder.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace filesystem_services::authenticode::apk {
namespace {

constexpr std::uint32_t kChunkSize = 1 << 20;
// The input for a chunk and the input for the top level begin with different bytes, so the two can
// never be equal.
constexpr std::uint8_t kChunkPrefix = 0xA5;
constexpr std::uint8_t kTopLevelPrefix = 0x5A;

constexpr std::uint32_t kVerityBlockSize = 4096;
constexpr std::uint32_t kVeritySaltSize = 8;
constexpr std::uint32_t kVerityDigestSize = GetDigestSize(crypto::crypto_provider::HashType::Sha256);
// Serves both as salt and as padding, and is one block long because padding never needs more.
constexpr std::array<std::uint8_t, kVerityBlockSize> kZeros = {};

/// A calculator whose failures are thrown.
class Hasher
{
public:
    explicit Hasher(HashClassId id) : calculator_(MakeHashCalculator(id)) {}

    void Init() { VYR_CHECK_RESULT(calculator_->Init()); }
    void Update(vyr::ByteRange bytes) { VYR_CHECK_RESULT(calculator_->UpdateRange(bytes)); }

    vyr::Bytes Finalize()
    {
        HashValue value;
        VYR_CHECK_RESULT(calculator_->Finalize(&value));
        return std::move(value.digest);
    }

private:
    vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> calculator_;
};

struct IContentDigestCalculator
{
    virtual ~IContentDigestCalculator() = default;
    virtual void Update(vyr::ByteRange bytes) = 0;
    virtual CalculatedContentDigest Finish() = 0;
};

/// The digest of the digests of the chunks. Every `Update` starts a new chunk.
class ChunkedContentDigestCalculator final : public IContentDigestCalculator
{
public:
    ChunkedContentDigestCalculator(ContentDigestKind kind, std::uint64_t chunkCount)
        : kind_(kind), chunkHasher_(HashOf(kind)), topHasher_(HashOf(kind))
    {
        // The count is hashed ahead of the chunk digests, so it cannot be counted while the data
        // is read.
        HashPrefix(topHasher_, kTopLevelPrefix, chunkCount);
    }

    void Update(vyr::ByteRange bytes) override
    {
        while (!bytes.empty())
        {
            // The last chunk may be short: 2.5 MiB gives chunks of 1, 1 and 0.5 MiB.
            const vyr::ByteRange chunk = bytes.take(std::min<std::size_t>(kChunkSize, bytes.size()));
            chunkHasher_.Init();
            HashPrefix(chunkHasher_, kChunkPrefix, chunk.size());
            chunkHasher_.Update(chunk);
            topHasher_.Update(chunkHasher_.Finalize());
        }
    }

    CalculatedContentDigest Finish() override { return {kind_, topHasher_.Finalize()}; }

private:
    static HashClassId HashOf(ContentDigestKind kind) noexcept
    {
        return kind == ContentDigestKind::ChunkedSha512 ? HashClassId::Sha512 : HashClassId::Sha256;
    }

    // Hashes the marker byte and then the count as four little-endian bytes. A chunk of 3000 bytes
    // gets the prefix A5 B8 0B 00 00.
    static void HashPrefix(Hasher& hasher, std::uint8_t marker, std::uint64_t count)
    {
        std::array<std::uint8_t, sizeof(marker) + sizeof(std::uint32_t)> prefix = {marker};
        vyr::StoreLe<std::uint32_t>(prefix, sizeof(marker), static_cast<std::uint32_t>(count));
        hasher.Update(prefix);
    }

    ContentDigestKind kind_;
    Hasher chunkHasher_;
    Hasher topHasher_;
};

/// Turns salted blocks into their digests. It holds a full block back until more comes, so the top level, which has
/// only one block, gives its digest last of all.
class VerityTreeLevel
{
public:
    // A block may be filled over several calls. Given 5000 bytes, a fresh level fills a block with
    // 4096, finds more input, returns that block's 32-byte digest and starts the next block with
    // 904 bytes, which leaves remaining_ at 3192.
    vyr::Bytes Process(vyr::ByteRange input)
    {
        vyr::Bytes output;
        while (!input.empty())
        {
            if (remaining_ == 0)
            {
                output.append(hasher_.Finalize());
                remaining_ = kVerityBlockSize;
            }
            if (remaining_ == kVerityBlockSize)
            {
                hasher_.Init();
                // The salt goes in front of every block and does not count towards its 4096 bytes.
                hasher_.Update({kZeros.data(), kVeritySaltSize});
            }
            const vyr::ByteRange piece = input.take(std::min(remaining_, input.size()));
            hasher_.Update(piece);
            remaining_ -= piece.size();
        }
        return output;
    }

    // Expects that Process has begun a block. After 904 bytes it adds 3192 zeros; a full block
    // that was held back gets none and is only finalised.
    vyr::Bytes FinishWithPadding()
    {
        hasher_.Update({kZeros.data(), std::exchange(remaining_, 0)});
        return hasher_.Finalize();
    }

private:
    Hasher hasher_{HashClassId::Sha256};
    std::size_t remaining_ = kVerityBlockSize;
};

/// The root of a hash tree, followed by the size of the content.
class VerityContentDigestCalculator final : public IContentDigestCalculator
{
public:
    explicit VerityContentDigestCalculator(std::uint64_t blockCount) : levels_(CountLevels(blockCount)) {}

    void Update(vyr::ByteRange bytes) override
    {
        // Counts the content alone, before the loop makes `bytes` refer to digests.
        total_ += bytes.size();
        vyr::Bytes digests;
        for (VerityTreeLevel& level : levels_)
        {
            // Process has read its input by the time the assignment replaces `digests`, so `bytes`
            // may still view the old contents during the call.
            digests = level.Process(bytes);
            bytes = digests;
        }
    }

    // Works from the content level up. Each level first takes the last digests of the one below,
    // then pads and closes its own block, so one 32-byte root is left after the top level. With
    // the size added, the digest is 40 bytes long.
    CalculatedContentDigest Finish() override
    {
        vyr::Bytes carry;
        for (VerityTreeLevel& level : levels_)
        {
            carry = level.Process(carry);
            carry.append(level.FinishWithPadding());
        }
        vyr::AppendLe<std::uint64_t>(carry, total_);
        return {ContentDigestKind::VerityChunkedSha256, std::move(carry)};
    }

private:
    /// One for the content and one for each round of digests, of which there is always at least one.
    static std::size_t CountLevels(std::uint64_t blockCount) noexcept
    {
        std::size_t count = 1;
        do
        {
            // For 200 blocks the digests take 6400 bytes, or 2 blocks, and the digests of those
            // fit in 1, which makes 3 levels with the content. A single block still gives 2
            // levels.
            blockCount = vyr::DivideRoundingUp(blockCount * kVerityDigestSize, kVerityBlockSize);
            ++count;
        } while (blockCount > 1);
        return count;
    }

    std::vector<VerityTreeLevel> levels_;
    std::uint64_t total_ = 0;
};

using Calculators = std::vector<std::unique_ptr<IContentDigestCalculator>>;

Calculators MakeCalculators(vyr::range_t<const ContentDigestKind> kinds,
                            std::initializer_list<std::uint64_t> sectionSizes)
{
    std::uint64_t chunkCount = 0;
    std::uint64_t totalSize = 0;
    for (const std::uint64_t size : sectionSizes)
    {
        // Rounded up for each section by itself, since no chunk crosses a border: sections of 2.5
        // MiB, 3000 bytes and 22 bytes make 3 + 1 + 1 = 5 chunks. The verity blocks below are
        // counted over the total instead.
        chunkCount += vyr::DivideRoundingUp(size, kChunkSize);
        totalSize += size;
    }

    const std::uint64_t blockCount = vyr::DivideRoundingUp(totalSize, kVerityBlockSize);
    Calculators calculators;
    for (const ContentDigestKind kind : kinds)
    {
        if (kind == ContentDigestKind::VerityChunkedSha256)
            calculators.push_back(std::make_unique<VerityContentDigestCalculator>(blockCount));
        else
            calculators.push_back(std::make_unique<ChunkedContentDigestCalculator>(kind, chunkCount));
    }
    return calculators;
}

void UpdateAll(vyr::ByteRange bytes, const Calculators& calculators)
{
    for (const auto& calculator : calculators)
        calculator->Update(bytes);
}

/// The windows are the section's chunks.
void HashFileRange(IStreamReader& reader, std::uint64_t begin, std::uint64_t end, const Calculators& calculators,
                   file_signature_verifier::detail::CoveredSightings* sightings)
{
    // The chunked calculator starts afresh with every window, so windows of another size could cut
    // chunks in the wrong places and change the digest.
    static_assert(kChunkSize == kHashWindowSize);
    std::uint64_t position = begin;
    const vyr::result_t result = ForEachWindow(reader, begin, end - begin, [&](vyr::ByteRange window) {
        UpdateAll(window, calculators);
        if (sightings)
            sightings->See(position, window);
        position += window.size();
        return vyr::sOK;
    });
    // Anything but sOK is refused, even another success code, because a digest over part of a
    // range would be wrong.
    VYR_CHECK(result == vyr::sOK, "not all data was read to calculate the hash");
}

} // namespace

vyr::vector_t<CalculatedContentDigest>
CalculateContentDigests(IStreamReader& reader, std::uint32_t fileSize, const ApkParts& parts,
                        vyr::range_t<const ContentDigestKind> kinds,
                        file_signature_verifier::detail::CoveredSightings* sightings)
{
    const std::uint32_t endRecordOffset = parts.endOfCentralDirectoryOffset;
    // Keeps the unsigned subtraction below from wrapping round. The record is taken to reach the
    // end of the file, so whatever follows its fixed fields is hashed too.
    VYR_CHECK(fileSize > endRecordOffset, "size of APK is less or equal than offset to 'End of Central Directory'");
    vyr::Bytes endRecord(fileSize - endRecordOffset);
    VYR_CHECK(endRecord.size() >= zip::end_record::kSize,
              "size of End of Central Directory too small: " << endRecord.size());

    // The sizes must match the ranges hashed below, and the central directory must not begin after
    // the end record.
    const Calculators calculators = MakeCalculators(
        kinds, {parts.signingBlockOffset, endRecordOffset - parts.centralDirectoryOffset, endRecord.size()});
    HashFileRange(reader, 0, parts.signingBlockOffset, calculators, sightings);
    HashFileRange(reader, parts.centralDirectoryOffset, endRecordOffset, calculators, sightings);

    // The record is signed as it stood before the signing block pushed the directory back.
    VYR_CHECK(vyr::SUCCEEDED(ReadExact(reader, endRecordOffset, endRecord)),
              "error to read of 'End of Central Directory' completely");
    // Only the copy in memory is changed. The sightings are not shown this record, as its bytes
    // may now differ from the file's.
    vyr::StoreLe<std::uint32_t>(endRecord, zip::end_record::kDirectoryOffset, parts.signingBlockOffset);
    UpdateAll(endRecord, calculators);

    vyr::vector_t<CalculatedContentDigest> digests;
    for (const auto& calculator : calculators)
        digests.push_back(calculator->Finish());
    return digests;
}

} // namespace filesystem_services::authenticode::apk
