#include "format_processors/xar/xar_archive.h"

#include "signature_padding.h"
#include "stream_reading.h"

#include <vyr/framework.h>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace filesystem_services::authenticode::xar {
namespace {

constexpr std::string_view kMagic = "xar!";
constexpr std::uint16_t kMinHeaderSize = 28;
constexpr std::size_t kHeaderSizeOffset = 4;
constexpr std::size_t kCompressedTocSizeOffset = 8;
constexpr std::size_t kTocSizeOffset = 16;
constexpr std::size_t kChecksumAlgorithmOffset = 24;

/// The table is held in memory, compressed and as text. Archivers write a few hundred bytes of text for each file, so
/// this admits hundreds of thousands of them.
constexpr std::uint64_t kMaxTocSize = 128 << 20;

// Each tag or attribute of the table costs 130 to 230 bytes in the parsed tree, so these bound the tree.
/// Archivers spend 12 bytes or more of text on one (12.7 in a table of empty files, 19 for a tree of sources), so this
/// admits a table of 120 MiB or more.
constexpr std::uint64_t kMaxTagsAndAttributes = 10'000'000;
/// Names, times and digests do not deflate away: archivers' tables hold 2.2 tags and attributes or fewer for each
/// compressed byte, even for empty files with equal times, while repeated markup deflates to 250. So a small file
/// cannot make the tree much larger than a genuine table of its size would.
constexpr std::uint64_t kMaxMarkupPerCompressedByte = 16;
/// Below this a table costs at most 15 MiB, whatever its size.
constexpr std::uint64_t kMarkupAlwaysAllowed = 1 << 16;

std::uint64_t MaxMarkup(std::uint64_t compressedTocSize)
{
    return std::min(kMaxTagsAndAttributes,
                    std::max(kMarkupAlwaysAllowed, compressedTocSize * kMaxMarkupPerCompressedByte));
}

enum class ChecksumAlgorithm : std::uint32_t
{
    None = 0,
    Sha1 = 1,
    Md5 = 2,
    Sha256 = 3,
    Sha512 = 4,
};

} // namespace

XarArchive::XarArchive(vyr::ITracer* tracer, IStreamReader* reader) : tracer_(tracer), reader_(reader)
{
    VYR_CHECK_RESULT(Open(), "Error opening archive");
}

vyr::result_t XarArchive::ValidateFiles() const
{
    const XarLoader loader = MakeLoader();
    for (const XarTocFile& file : files_)
    {
        if (file.archivedChecksum)
            VYR_RETURN_IF_FAILED(tracer_, loader.CheckFile(file, *file.archivedChecksum));
        else if (file.range.size != 0)
            VYR_RETURN(tracer_, vyr::errNotMatched, "no checksum for " << file.name);
    }

    // Other readers take what follows the heap for content of its own, such as an appended zip, and so they do with the
    // room that the table gives a signature. The guard looks there for the archives that it knows; these rooms are held
    // to more, since archivers write nothing after the heap, nothing but an algorithm's name after the header's fields
    // and nothing but zeros after a signature's encoding. Any other byte there was put in later, for whatever reader.
    if (reader_->GetSize() > heapEnd_)
        VYR_RETURN(tracer_, vyr::errNotMatched, "unlisted bytes after the heap, from " << heapEnd_);
    VYR_RETURN_IF_FAILED(tracer_, CheckHeaderRest());
    for (const XarSignature& signature : cmsSignatures_)
    {
        if (!PaddedSignature(signature.signature).IsPaddedWithZeros())
            VYR_RETURN(tracer_, vyr::errNotMatched, "bytes other than zeros behind a signature");
    }
    return vyr::sOK;
}

/// Nothing signs the header, and unzip and bsdtar find a zip in a longer one. Archivers write 28 bytes, or add the name
/// of the checksum's algorithm, ended and padded with zeros.
vyr::result_t XarArchive::CheckHeaderRest() const
{
    if (headerSize_ == kMinHeaderSize)
        return vyr::sOK;
    vyr::Bytes rest(headerSize_ - kMinHeaderSize);
    VYR_RETURN_IF_FAILED(tracer_, ReadExact(*reader_, kMinHeaderSize, rest), "cannot read the header");
    const auto isNameCharacter = [](std::uint8_t byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
               byte == '-';
    };
    const auto nameEnd = std::find_if_not(rest.begin(), rest.end(), isNameCharacter);
    if (nameEnd == rest.end() || !std::all_of(nameEnd, rest.end(), [](std::uint8_t byte) { return byte == 0; }))
        VYR_RETURN(tracer_, vyr::errNotMatched,
                   "bytes other than an algorithm's name in the header, up to " << headerSize_);
    return vyr::sOK;
}

vyr::result_t XarArchive::Open()
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    VYR_RETURN_IF_FAILED(tracer_, ReadHeader());

    vyr::Bytes compressed;
    vyr::string_t text;
    VYR_RETURN_IF_FAILED(tracer_, DecompressToc(compressed, text));
    XarToc toc = ParseToc(tracer_, text.c_str(), MaxMarkup(compressedTocSize_));

    const XarLoader loader = MakeLoader();
    VYR_RETURN_IF_FAILED(tracer_, loader.CheckHeapIntegrity(toc, heapEnd_));
    VYR_RETURN_IF_FAILED(tracer_, loader.LoadChecksum(toc.checksum, hashType_, checksum_));
    VYR_RETURN_IF_FAILED(tracer_, loader.ValidateChecksum(checksum_, compressed));
    VYR_RETURN_IF_FAILED(tracer_, loader.LoadSignatures(toc.rsaSignatures, rsaSignatures_));
    VYR_RETURN_IF_FAILED(tracer_, loader.LoadSignatures(toc.cmsSignatures, cmsSignatures_));
    CollectCoveredRanges(toc);
    files_ = std::move(toc.files);
    return vyr::sOK;
}

/// The header's fields and the compressed table decide what is read, and the table's checksum covers the table. The
/// CMS signatures count here too: the processor shows the guard the parts of them that the verdict leaves out.
void XarArchive::CollectCoveredRanges(const XarToc& toc)
{
    covered_.Add(0, kMinHeaderSize);
    covered_.Add(headerSize_, compressedTocSize_);
    const auto addHeapRange = [this](const HeapRange& range) { covered_.Add(HeapOffset() + range.offset, range.size); };
    addHeapRange(toc.checksum.range);
    for (const XarTocSignature& signature : toc.rsaSignatures)
        addHeapRange(signature.range);
    for (const XarTocSignature& signature : toc.cmsSignatures)
        addHeapRange(signature.range);
    for (const XarTocFile& file : toc.files)
        addHeapRange(file.range);
}

void XarArchive::DeclareUncoveredRoom(UncoveredRoom& room) const
{
    covered_.DeclareTheRest(0, reader_->GetSize(), room);
    // 7z, bsdtar and unar open the archive at its start by its own table, and a signed package keeps its files' data
    // behind its signature in the heap: the carry of a header found further into a file, which counts data behind the
    // room's start, stands for none of them here. But 7z takes the header by fields that nothing signs, and where it
    // does not take them, told -txar it opens a XAR further in, as the room may hold one.
    room.StartsAs(UncoveredArchive::Xar);
    if (sevenZipOpens_)
        room.OpensAs(UncoveredArchive::Xar);
}

vyr::result_t XarArchive::ReadHeader()
{
    VYR_TRACE_INFO(tracer_, "read file marker of xar file");
    const std::uint64_t fileSize = reader_->GetSize();
    if (fileSize < kMinHeaderSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "xar file has too small size");

    std::array<std::uint8_t, kMinHeaderSize> header;
    if (vyr::FAILED(ReadExact(*reader_, 0, header)) || !vyr::AsText(header).starts_with(kMagic))
        VYR_RETURN(tracer_, vyr::errUnspecified, "xar file hasn't have true signature 'xar!'");

    headerSize_ = vyr::LoadBe<std::uint16_t>(header, kHeaderSizeOffset);
    if (headerSize_ < kMinHeaderSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "xar header size too small");
    if (headerSize_ > fileSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "xar header size too large");

    compressedTocSize_ = vyr::LoadBe<std::uint64_t>(header, kCompressedTocSizeOffset);
    if (compressedTocSize_ > kMaxTocSize || !vyr::RangeFits(headerSize_, compressedTocSize_, fileSize))
        VYR_RETURN(tracer_, vyr::errInvalidSize, "toc compressed size is too large");

    tocSize_ = vyr::LoadBe<std::uint64_t>(header, kTocSizeOffset);
    if (tocSize_ > kMaxTocSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "toc uncompressed size is to large");
    // The table inflating to its whole size, which Open checks next.
    sevenZipOpens_ = SevenZipOpensXar(header, fileSize);

    VYR_RETURN_IF_FAILED(tracer_, SetChecksumAlgorithm(vyr::LoadBe<std::uint32_t>(header, kChecksumAlgorithmOffset)),
                         "Checksum algorithm is not supported");
    return vyr::sOK;
}

vyr::result_t XarArchive::SetChecksumAlgorithm(std::uint32_t algorithm)
{
    switch (ChecksumAlgorithm{algorithm})
    {
    case ChecksumAlgorithm::None:
        VYR_RETURN(tracer_, vyr::errNotSupported, "No-check hash type is not supported");
    case ChecksumAlgorithm::Md5:
        VYR_RETURN(tracer_, vyr::errNotSupported, "MD5 hash type is not supported");
    case ChecksumAlgorithm::Sha1:
        hashType_ = HashType::Sha1;
        return vyr::sOK;
    case ChecksumAlgorithm::Sha256:
        hashType_ = HashType::Sha256;
        return vyr::sOK;
    case ChecksumAlgorithm::Sha512:
        hashType_ = HashType::Sha512;
        return vyr::sOK;
    }
    return vyr::errNotSupported;
}

vyr::result_t XarArchive::DecompressToc(vyr::Bytes& compressed, vyr::string_t& text) const
{
    compressed.resize(compressedTocSize_);
    VYR_RETURN_IF_FAILED(tracer_, ReadExact(*reader_, headerSize_, compressed), "fail to read compressed toc");

    // Left uninitialised, the pages cost nothing until the stream really fills them.
    text = vyr::string_t(tocSize_, vyr::no_init);
    uLongf size = tocSize_;
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, compressed.data(), compressed.size()) != Z_OK)
        VYR_RETURN(tracer_, vyr::errUnspecified, "error decompressing TOC");
    if (size != tocSize_)
        VYR_RETURN(tracer_, vyr::errNotMatched, "Decompressed TOC size mismatch");
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode::xar
