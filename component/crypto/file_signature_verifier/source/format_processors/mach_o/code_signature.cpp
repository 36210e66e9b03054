/*
 * Reads the signature embedded in a Mach-O file and compares the file with the digests stated
 * there. FindSignatureBlobs walks the index of the super blob and yields views of the code
 * directory, the CMS blob and the special blobs. ParseCodeDirectory then checks the directory's
 * numbers against each other and the file size, and gathers the expected digests in a
 * SealedContent. From that, CompareSealedBlobs hashes the special blobs and CompareFileHashes the
 * pages of the file. The CMS blob is located here but not judged.
 */
#include "format_processors/mach_o/code_signature.h"

#include "hash_calculator_holder.h"
#include "stream_reading.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

#include <limits>

namespace filesystem_services::authenticode::mach_o {
namespace {

using crypto::crypto_provider::HashType;
using crypto::crypto_provider::ProviderResult;

// Every number of a signature is big-endian.
constexpr std::uint32_t kSuperBlobMagic = 0xFADE0CC0;
constexpr std::uint32_t kCodeDirectoryMagic = 0xFADE0C02;
constexpr std::uint32_t kCmsMagic = 0xFADE0B01;

// A magic and a size of four bytes each; the size counts this header too.
constexpr std::uint32_t kBlobHeaderSize = 8;
constexpr std::size_t kBlobSizeField = 4;
constexpr std::size_t kEntryCountField = 8;
// Four bytes of slot number, then four of offset, which counts from the start of the super blob.
constexpr std::uint32_t kBlobIndexSize = 8;
constexpr std::size_t kEntryOffsetField = 4;

// The index lists the blobs that special slots seal under the slot's number, and from here on other kinds of blob.
constexpr std::uint32_t kFirstSpecialSlot = 1;
constexpr std::uint32_t kFirstAlternateCodeDirectory = 0x1000;

namespace code_directory {
constexpr std::size_t kHashesOffset = 16;
/// They lie before the code slots, the first of them last.
constexpr std::size_t kSpecialSlotCount = 24;
constexpr std::size_t kCodeSlotCount = 28;
constexpr std::size_t kCodeLimit = 32;
constexpr std::size_t kHashSize = 36;
constexpr std::size_t kHashType = 37;
constexpr std::size_t kPageShift = 39;
// The last field read is the single byte of the page shift at 39, so a directory of 40 bytes holds
// them all.
constexpr std::size_t kMinSize = 40;

constexpr std::uint8_t kSha1 = 1;
constexpr std::uint8_t kSha256 = 2;
} // namespace code_directory

constexpr char kWrongStructure[] = "Wrong embedded signature structure: ";

// Checks that the header lies inside before reading the size from it, then that the whole blob
// does. A size under 8 is refused, because callers cut the header off a blob; exactly 8 means an
// empty payload. The result is a view into `superBlob`.
vyr::result_t GetBlob(vyr::ITracer* tracer, vyr::ByteRange superBlob, std::uint32_t offset, vyr::ByteRange& blob)
{
    if (!superBlob.contains(offset, kBlobHeaderSize))
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "blob index offset lies outside the super blob: EntryOffset = " << offset
                                   << " SuperBlockSize = " << superBlob.size());

    const auto size = vyr::LoadBe<std::uint32_t>(superBlob, std::uint64_t{offset} + kBlobSizeField);
    if (size < kBlobHeaderSize || !superBlob.contains(offset, size))
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "blob size lies outside the super blob: EntryOffset = " << offset
                                   << " EntrySize = " << size << " SuperBlockSize = " << superBlob.size());
    blob = superBlob.subspan(offset, size);
    return vyr::sOK;
}

// The directory states both a hash type and a digest size, and they must agree: 20 bytes for
// SHA-1, 32 for SHA-256. Type 2 with size 20 is therefore refused, and later steps can derive slot
// positions from the type alone.
vyr::result_t ParseHashType(vyr::ITracer* tracer, vyr::ByteRange directory, HashType& hashType)
{
    using namespace code_directory;
    const std::uint8_t type = directory.at(kHashType);
    if (type != kSha1 && type != kSha256)
        VYR_RETURN(tracer, ProviderResult::UnsupportedAlgorithm, "unknown Apple signature hash type: " << type);

    hashType = type == kSha1 ? HashType::Sha1 : HashType::Sha256;
    VYR_TRACE_DEBUG(tracer, "Detected hashType=" << hashType);
    if (const std::uint8_t size = directory.at(kHashSize); size != GetDigestSize(hashType))
        VYR_RETURN(tracer, ProviderResult::BadDigest,
                   "Apple signature hash type and size doesn't match: " << type << "/" << size);
    return vyr::sOK;
}

/// Compares each page as it is completed. A page may span several windows, and a window several pages.
class PageComparer
{
public:
    // Keeps a reference to `pages` and a view of its code slots, so that object must outlive the
    // comparer and stay unchanged.
    PageComparer(vyr::ITracer* tracer, const SealedContent& pages)
        : tracer_(tracer), pages_(pages), expected_(pages.codeSlots),
          calculator_(MakeHashCalculator(crypto::crypto_provider::FindAlgorithmIdByHashType(pages.hashType)))
    {}

    // Windows must arrive in file order without gaps, since the position is known only from the
    // bytes hashed so far. They must also end at `pages_.limit`, which CompareFileHashes ensures
    // by asking for just that many bytes. A page that differs gives vyr::sFalse, while trouble
    // with hashing gives a failure code.
    vyr::result_t Add(vyr::ByteRange window)
    {
        while (!window.empty())
        {
            // Rounds down to the start of the current page, adds a page and caps the result at the
            // limit. With pages of 4096 and a limit of 10000, position 5000 gives 5000 - 904 +
            // 4096 = 8192, and position 8192 gives 10000 instead of 12288, so the last page is
            // short.
            const std::uint64_t pageEnd =
                std::min<std::uint64_t>(hashed_ - hashed_ % pages_.pageSize + pages_.pageSize, pages_.limit);
            const vyr::ByteRange piece = window.take(std::min(pageEnd - hashed_, window.size()));
            VYR_RETURN_IF_FAILED(tracer_, calculator_->UpdateRange(piece));
            hashed_ += piece.size();
            // The window ended inside a page. The calculator keeps the partial hash, and the next
            // call continues it.
            if (hashed_ < pageEnd)
                break;

            HashValue page;
            VYR_RETURN_IF_FAILED(tracer_, calculator_->Finalize(&page));
            VYR_RETURN_IF_FAILED(tracer_, calculator_->Init());
            // Each completed page uses up the next digest, so the slots have to be in page order.
            // ParseCodeDirectory has made sure that there are as many slots as pages.
            if (expected_.take(page.digest.size()) != vyr::ByteRange(page.digest))
                VYR_RETURN(tracer_, vyr::sFalse, "Hashes different at: " << hashed_);
        }
        return vyr::sOK;
    }

private:
    vyr::ITracer* tracer_;
    const SealedContent& pages_;
    vyr::ByteRange expected_;
    vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> calculator_;
    std::uint64_t hashed_ = 0;
};

/// Pairs each special blob with the digest in its slot. The pages do not cover the signature, so a blob that no slot
/// covers could say anything, such as entitlements that the signer never granted.
void SealSpecialBlobs(vyr::ByteRange directory, const vyr::vector_t<SpecialBlob>& blobs, SealedContent& content)
{
    using namespace code_directory;
    const auto specialSlots = vyr::LoadBe<std::uint32_t>(directory, kSpecialSlotCount);
    const auto hashesOffset = vyr::LoadBe<std::uint32_t>(directory, kHashesOffset);
    const std::uint64_t digestSize = GetDigestSize(content.hashType);

    content.sealedBlobs.clear();
    for (const auto& [slot, blob] : blobs)
    {
        SealedBlob& sealed = content.sealedBlobs.emplace_back(SealedBlob{slot, {}, vyr::Bytes(blob)});
        // Slot n starts n digests before the code slots: with a hashes offset of 200 and SHA-256,
        // slot 1 is at 168 and slot 5 at 40. The second condition keeps the subtraction from
        // wrapping. A blob that fails either condition keeps an empty digest, which no calculated
        // hash equals, so CompareSealedBlobs reports it as different.
        if (const std::uint64_t back = slot * digestSize; slot <= specialSlots && back <= hashesOffset)
            sealed.digest = vyr::Bytes(directory.subspan(hashesOffset - back, digestSize));
    }
}

} // namespace

// Data that does not start with the super blob magic succeeds with `blobs` untouched, and a super
// blob may lack a code directory or CMS blob and still succeed, so callers must look at what was
// found. The blobs are views into `signature`, which has to outlive them.
vyr::result_t FindSignatureBlobs(vyr::ITracer* tracer, vyr::ByteRange signature, SignatureBlobs& blobs)
{
    if (vyr::LoadBe<std::uint32_t>(signature) != kSuperBlobMagic)
        return vyr::sOK;

    const auto size = vyr::LoadBe<std::uint32_t>(signature, kBlobSizeField);
    // A smaller size is accepted; what follows the super blob is then left out of every blob
    // lookup.
    if (size > signature.size())
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "invalid super blob size: SuperBlockSize = " << size
                                   << " CodeSignatureSize = " << signature.size());
    blobs.superBlobSize = size;
    const auto count = vyr::LoadBe<std::uint32_t>(signature, kEntryCountField);
    // Taken in 64 bits, as a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass the
    // check below. Equality is refused there too, since an index that fills the super blob leaves
    // no room for a blob.
    const std::uint64_t indexSize = std::uint64_t{count} * kBlobIndexSize;
    if (kSuperBlobHeaderSize + indexSize >= size)
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "blob index entries overflow: sizeof(SuperBlob) = " << kSuperBlobHeaderSize
                                   << " SuperBlockEntriesCount = " << count << " sizeof(BlobIndex) = " << kBlobIndexSize
                                   << " SuperBlockSize = " << size);

    vyr::ByteRange index = signature.subspan(kSuperBlobHeaderSize, indexSize);
    // This pass goes by the magic of each blob, not by its slot, and ends once both kinds are
    // found.
    while (!index.empty() && !(blobs.codeDirectory && blobs.cms))
    {
        vyr::ByteRange blob;
        const auto offset = vyr::LoadBe<std::uint32_t>(index.take(kBlobIndexSize), kEntryOffsetField);
        VYR_PASS_IF_FAILED(GetBlob(tracer, signature.first(size), offset, blob));

        const auto magic = vyr::LoadBe<std::uint32_t>(blob);
        // The first code directory listed is kept; later ones do not replace it.
        if (magic == kCodeDirectoryMagic && !blobs.codeDirectory)
            blobs.codeDirectory = blob;
        else if (magic == kCmsMagic)
            blobs.cms = blob.subspan(kBlobHeaderSize);
    }

    // Each of these is copied and hashed. Apart, as they are in a sound signature, they fit in the super blob together.
    std::uint64_t specialSize = 0;
    // Starts over from the first entry, because the pass above may have stopped before the end of
    // the index.
    for (vyr::ByteRange entries = signature.subspan(kSuperBlobHeaderSize, indexSize); !entries.empty();)
    {
        const vyr::ByteRange entry = entries.take(kBlobIndexSize);
        const auto slot = vyr::LoadBe<std::uint32_t>(entry);
        if (slot < kFirstSpecialSlot || slot >= kFirstAlternateCodeDirectory)
            continue;
        vyr::ByteRange blob;
        VYR_PASS_IF_FAILED(
            GetBlob(tracer, signature.first(size), vyr::LoadBe<std::uint32_t>(entry, kEntryOffsetField), blob));
        // Bounds the work when many entries point at the same bytes. In a super blob of 1000000
        // bytes, the fourth entry for one blob of 300000 brings the sum to 1200000 and is refused.
        if ((specialSize += blob.size()) > size)
            VYR_RETURN(tracer, ProviderResult::EncodingError,
                       kWrongStructure << "special blobs overlap: SuperBlockSize = " << size);
        blobs.specialBlobs.push_back({slot, blob});
    }
    return vyr::sOK;
}

// Requires that FindSignatureBlobs found a code directory. `content` is filled step by step, so
// after a failure it may be partly set and must not be used.
vyr::result_t ParseCodeDirectory(vyr::ITracer* tracer, const SignatureBlobs& blobs, std::uint64_t fileSize,
                                 SealedContent& content)
{
    using namespace code_directory;
    const vyr::ByteRange directory = blobs.codeDirectory.value();
    if (directory.size() < kMinSize)
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "code directory is too small: " << directory.size());
    VYR_PASS_IF_FAILED(ParseHashType(tracer, directory, content.hashType));

    // No shift means a single page.
    const std::uint8_t pageShift = directory.at(kPageShift);
    // Shifting a 32-bit value by 32 or more is undefined, so such a shift is refused before it is
    // used.
    if (pageShift >= std::numeric_limits<std::uint32_t>::digits)
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   "Invalid CodeSignature blob: pageSize is invalid: " << pageShift);
    // A shift of 12 gives pages of 4096 bytes. The limit is a 32-bit number, so one page of
    // UINT32_MAX covers any content.
    content.pageSize = pageShift == 0 ? UINT32_MAX : std::uint32_t{1} << pageShift;

    const auto hashesOffset = vyr::LoadBe<std::uint32_t>(directory, kHashesOffset);
    if (hashesOffset > directory.size())
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "hash offset lies outside of the code directory:HashesOffset = " << hashesOffset
                                   << " CodeDirectorySize = " << directory.size());
    const auto slotCount = vyr::LoadBe<std::uint32_t>(directory, kCodeSlotCount);
    const std::uint64_t hashesSize = std::uint64_t{slotCount} * GetDigestSize(content.hashType);
    if (!directory.contains(hashesOffset, hashesSize))
        VYR_RETURN(tracer, ProviderResult::EncodingError,
                   kWrongStructure << "hash size is too large: HashesSize = " << hashesSize << " CodeDirectorySize = "
                                   << directory.size() << " HashesOffset = " << hashesOffset);

    const std::uint64_t codeLimit = vyr::LoadBe<std::uint32_t>(directory, kCodeLimit);
    // The stated limit has 32 bits, so the smaller of the two fits the cast even for a larger
    // file.
    content.limit = static_cast<std::uint32_t>(std::min(fileSize, codeLimit));
    // PageComparer takes one digest per page, so the counts must be equal. With pages of 4096 and
    // a limit of 10000 there are 3 slots; a file cut to 8000 bytes has 2 pages and is refused
    // here, while one cut to 9000 still has 3 and is left to the page comparison.
    if (const std::uint32_t pageCount = vyr::DivideRoundingUp(content.limit, content.pageSize); slotCount != pageCount)
        VYR_RETURN(tracer, ProviderResult::BadDigest,
                   "Invalid CodeSignature blob: codeSlotCount and calculated hashes count doesn't match: "
                       << slotCount << "/" << pageCount);

    content.codeSlots = vyr::Bytes(directory.subspan(hashesOffset, hashesSize));
    SealSpecialBlobs(directory, blobs.specialBlobs, content);
    return vyr::sOK;
}

// Works on the blobs held in `content` and needs no access to the file. Without special blobs
// there is nothing to compare, and the result is success.
vyr::result_t CompareSealedBlobs(vyr::ITracer* tracer, const SealedContent& content)
{
    const auto calculator = MakeHashCalculator(crypto::crypto_provider::FindAlgorithmIdByHashType(content.hashType));
    for (const SealedBlob& sealed : content.sealedBlobs)
    {
        HashValue digest;
        // One calculator serves all blobs, so it has to be reset before each.
        VYR_RETURN_IF_FAILED(tracer, calculator->Init());
        VYR_RETURN_IF_FAILED(tracer, calculator->UpdateRange(sealed.blob));
        VYR_RETURN_IF_FAILED(tracer, calculator->Finalize(&digest));
        if (digest.digest != sealed.digest)
            VYR_RETURN(tracer, vyr::sFalse, "Blob differs from its special slot: " << sealed.slot);
    }
    return vyr::sOK;
}

vyr::result_t CompareFileHashes(vyr::ITracer* tracer, IStreamReader& file, const SealedContent& pages)
{
    VYR_TRACE_INFO(tracer, "Calculating " << vyr::DivideRoundingUp(pages.limit, pages.pageSize) << " hashes from "
                                          << pages.limit << " bytes");
    PageComparer comparer(tracer, pages);
    const vyr::result_t result =
        ForEachWindow(file, 0, pages.limit, [&](vyr::ByteRange window) { return comparer.Add(window); });
    // What remains after this check is not necessarily a match: `result` is returned instead of a
    // plain success because it can carry the vyr::sFalse of a page that differs.
    VYR_RETURN_IF_FAILED(tracer, result, "Cannot read enough data from IO");
    return result;
}

} // namespace filesystem_services::authenticode::mach_o
