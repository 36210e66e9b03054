/*
 * Checks a file block by block, so that it is never held in memory as a whole unless it fits in
 * one chunk. The size gives the number of blocks; CheckBlocks then walks the children of the
 * file's element and, for each Block child, hashes the next block from the reader and compares the
 * digests. Order is the only link between a digest and its block, so Block children and reader
 * must advance together. A mismatch gives sFalse, while input that cannot be read is an error. The
 * comparison and attribute helpers also serve the check of the block map itself.
 */
#include "signatures/metro/block_map_check.h"

#include <crypto/asn1/der/base64.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace filesystem_services::application_package_processor {
namespace {

// Each listed digest covers this many bytes, save for the last block. A file of 70000 bytes has
// two blocks, of 65536 and 4464 bytes.
constexpr std::uint32_t kBlockSize = 1 << 16;
/// A whole number of blocks, so that only the last block of a file can come short.
constexpr std::uint32_t kChunkSize = 16 * kBlockSize;
// An array rather than a pointer, since its sizeof, 6, also sets the size of the name buffer in
// GetBlockDigest.
constexpr char kBlockElement[] = "Block";

/// Reads a stream in large chunks, and makes sure that it ends where its size said.
class CachedIIOReader
{
public:
    CachedIIOReader(vyr::IIO& stream, std::uint64_t expectedSize, vyr::ITracer* tracer)
        : tracer_(tracer), stream_(stream), expectedSize_(expectedSize), chunk_(kChunkSize)
    {}

    /// Gives at most `size` bytes, which stay valid until the next call.
    vyr::result_t Read(std::uint32_t size, vyr::ByteRange& bytes)
    {
        // Refilling only an empty window keeps the pieces aligned: with requests of kBlockSize, a
        // full chunk is used up after 16 of them, and no block straddles two chunks.
        if (window_.empty())
            VYR_PASS_IF_FAILED(Refill());
        // Refill lets a read of 0 bytes pass once the expected size is reached, so a request past
        // the end is caught here.
        if (window_.empty())
            VYR_RETURN(tracer_, vyr::errUnspecified, "Attempt to read after end of the file");
        bytes = window_.take(std::min<std::size_t>(size, window_.size()));
        return vyr::sOK;
    }

private:
    vyr::result_t Refill()
    {
        std::uint32_t count = 0;
        VYR_RETURN_IF_FAILED(tracer_, stream_.Read(chunk_.data(), kChunkSize, &count),
                             "Unable to read chunk of file with iio for hash calculation");
        consumed_ += count;
        // A read that does not fill the chunk is accepted only if the total now equals the size
        // that was asked for beforehand.
        if (count < kChunkSize && consumed_ != expectedSize_)
            VYR_RETURN(tracer_, vyr::errUnspecified, "Unexpected end of file");
        window_ = vyr::ByteRange(chunk_).first(count);
        return vyr::sOK;
    }

    vyr::ITracer* tracer_;
    vyr::IIO& stream_;
    const std::uint64_t expectedSize_;
    // Counts the bytes fetched from the stream, not those handed out.
    std::uint64_t consumed_ = 0;
    vyr::WindowBytes chunk_;
    // The part of the chunk that is not handed out yet.
    vyr::ByteRange window_;
};

/// sFalse for a child that does not describe a block.
vyr::result_t GetBlockDigest(vyr::ITracer* tracer, vyr::IXmlStorage& file, std::uint32_t position, vyr::Bytes& digest)
{
    vyr::intrusive_ptr<vyr::IXmlStorage> child;
    VYR_RETURN_IF_FAILED(tracer, file.GetChild(position, child.put()), "cannot get expected file hash node");

    // The buffer fits "Block" and its terminator exactly. A longer name gives errBufferTooSmall,
    // which is an answer here and not a failure, as such a name cannot be "Block".
    char name[sizeof(kBlockElement)] = {};
    std::uint32_t capacity = sizeof(name);
    const vyr::result_t named = child->GetName(name, &capacity);
    if (named == vyr::errBufferTooSmall)
    {
        VYR_TRACE_INFO(tracer, position << " child node is not 'Block'");
        return vyr::sFalse;
    }
    VYR_RETURN_IF_FAILED(tracer, named, "cannot get child node name for " << position);
    if (std::string_view(name) != kBlockElement)
    {
        VYR_TRACE_INFO(tracer, position << " child node is not 'Block': " << name);
        return vyr::sFalse;
    }

    vyr::u16string_t attribute;
    vyr::string_t base64;
    VYR_RETURN_IF_FAILED(tracer, GetTextAttribute(*child, "Hash", attribute), "cannot get expected file hash");
    VYR_RETURN_IF_FAILED(tracer, vyr::text::ConvertUtf16ToUtf8(attribute, base64),
                         "cannot convert encoded hash to ASCII");
    digest = crypto::asn1::der::Base64Decode(base64.c_str());
    return vyr::sOK;
}

// One calculator serves all the blocks, so Init must come first to start a new digest.
vyr::result_t CalculateFileBlockHash(vyr::ITracer* tracer, vyr::ByteRange block, IProviderHashCalculator& calculator,
                                     vyr::Bytes& digest)
{
    VYR_TRACE_BEGIN(tracer, Info);
    crypto::HashValue hash;
    VYR_RETURN_IF_FAILED(tracer, calculator.Init());
    VYR_RETURN_IF_FAILED(tracer, calculator.UpdateRange(block));
    VYR_RETURN_IF_FAILED(tracer, calculator.Finalize(&hash));
    // An empty digest is refused, as it would match a Hash attribute that decodes to nothing.
    if (hash.digest.empty())
        VYR_RETURN(tracer, vyr::errUnexpected, "cannot copy file hash");
    digest = std::move(hash.digest);
    VYR_RETURN_END(tracer, Info, vyr::sOK, "Hash of " << block.size() << " bytes is " << SizedDigest{digest});
}

vyr::result_t CheckBlocks(vyr::ITracer* tracer, CachedIIOReader& reader, std::uint64_t blockCount,
                          vyr::IXmlStorage& file, IProviderHashCalculator& calculator)
{
    std::uint32_t childCount = 0;
    VYR_RETURN_IF_FAILED(tracer, file.GetChildCount(&childCount), "cannot get children count");

    // Counted apart from the children, since those that are not blocks are skipped without
    // consuming content.
    std::uint64_t blockIndex = 0;
    for (std::uint32_t child = 0; child < childCount; ++child)
    {
        // Neither HashValue in this loop is given an id, so CheckFileHash decides by the digests.
        crypto::HashValue expected;
        const vyr::result_t isBlock = GetBlockDigest(tracer, file, child, expected.digest);
        VYR_PASS_IF_FAILED(isBlock);
        if (isBlock == vyr::sFalse)
            continue;
        // There are more digests than blocks. An empty file has 0 blocks, so a single Block child
        // makes it a mismatch, while none at all makes it a match.
        if (blockIndex >= blockCount)
        {
            VYR_TRACE_ERROR(tracer, "child node " << child << " has hash block for which we doesn't have a data in "
                                                  << "the file. expected blocks = " << blockCount);
            return vyr::sFalse;
        }

        vyr::ByteRange block;
        VYR_RETURN_IF_FAILED(tracer, reader.Read(kBlockSize, block),
                             "cannot read " << blockIndex << " block file to check hash");
        if (block.size() < kBlockSize && blockIndex + 1 != blockCount)
            VYR_RETURN(tracer, vyr::errUnspecified);

        crypto::HashValue actual;
        VYR_RETURN_IF_FAILED(tracer, CalculateFileBlockHash(tracer, block, calculator, actual.digest),
                             "cannot calculate hash for file block");
        if (vyr::FAILED(CheckFileHash(tracer, actual, expected)))
        {
            VYR_TRACE_ERROR(tracer, "Error: wrong hash of file block - " << blockIndex);
            return vyr::sFalse;
        }
        ++blockIndex;
    }

    // Content after the last listed digest would go unchecked, so too few digests are a mismatch
    // as well.
    if (blockIndex != blockCount)
        VYR_RETURN(tracer, vyr::sFalse,
                   "block count doesn`t equal hash count - " << blockCount << " vs " << blockIndex);
    return vyr::sOK;
}

} // namespace

vyr::result_t CheckHashOfApplicationFile(vyr::ITracer* tracer, vyr::IIO& content, vyr::IXmlStorage& file,
                                         IProviderHashCalculator& calculator)
{
    vyr::u16string_t name;
    VYR_RETURN_IF_FAILED(tracer, GetTextAttribute(file, "Name", name), "cannot get file name");
    VYR_TRACE_INFO(tracer, "Checking hash of \"" << name << "\"");

    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer, content.GetSize(&size), "cannot get file size");
    // A failed seek is tolerated, since the stream may already be at its start. If it is not,
    // fewer bytes follow than the size says, and the check does not succeed.
    VYR_TRACE_IF_FAILED(tracer, Warning, content.Seek(vyr::SeekOrigin::Begin, 0, nullptr),
                        "cannot seek checked IO, try to use as is");

    CachedIIOReader reader(content, size, tracer);
    return CheckBlocks(tracer, reader, vyr::DivideRoundingUp(size, kBlockSize), file, calculator);
}

vyr::result_t CheckFileHash(vyr::ITracer* tracer, const crypto::HashValue& actual, const crypto::HashValue& expected)
{
    // The kinds are compared first, since digests of different algorithms say nothing about each
    // other.
    if (actual.id != expected.id)
        VYR_RETURN(tracer, vyr::errInvalidArgument,
                   "Error: trying to compare distinct hashes - " << actual.id << " vs " << expected.id);
    if (actual.digest != expected.digest)
        VYR_RETURN(tracer, vyr::errInvalidSignature, "Hash is not matched");
    VYR_RETURN(tracer, vyr::sOK, "Hash matched");
}

vyr::result_t GetTextAttribute(vyr::IXmlStorage& element, const char* name, vyr::u16string_t& text)
{
    vyr::types::variant_t value;
    VYR_PASS_IF_FAILED(element.GetAttribute(name, value, 0));
    if (!value.holds<vyr::u16string_t>())
        return vyr::errNotFound;
    // The caller's text changes only on success.
    text = std::move(value.get<vyr::u16string_t>());
    return vyr::sOK;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const SizedDigest& value)
{
    return stream << "Size:" << value.digest.size() << ", Data [" << vyr::text::hex_bytes(value.digest) << "]";
}

} // namespace filesystem_services::application_package_processor
