/*
 * Computes digests of a file while leaving out the parts of a PE image that signing rewrites. The
 * reader first looks through the headers for those ranges; the hasher is then fed the gaps between
 * them, and each window read goes to every digest context. This relies on the ranges being in file
 * order and not overlapping. A file not recognised as a PE image yields no ranges and is hashed
 * whole, without padding.
 */
#include "catalog_hash.h"

#include <os/file.h>

#include <algorithm>

namespace system_trust {

namespace {

constexpr uint32_t kDosSignature = 0x5A4D;
constexpr uint64_t kPeHeaderPointerOffset = 0x3C;
constexpr uint32_t kPeSignature = 0x4550;
constexpr uint64_t kOptionalHeaderOffset = 24;
constexpr uint32_t kPe32Magic = 0x10B;
constexpr uint32_t kPe64Magic = 0x20B;
// From the start of the optional header.
constexpr uint64_t kChecksumOffset = 64;
constexpr uint64_t kPe32DirectoriesOffset = 96;
constexpr uint64_t kPe64DirectoriesOffset = 112;

constexpr uint64_t kDirectorySize = 8;
constexpr uint32_t kCertificateDirectory = 4;
// An image is hashed as if zero bytes filled it up to a multiple of this: 1001 bytes get 7 more,
// 1000 get none.
constexpr uint64_t kImageAlignment = 8;
constexpr size_t kWindowSize = 256 * 1024;
constexpr int kBitsPerByte = 8;

// Half-open: `end` is the first offset after the range, so it is also where hashing resumes.
struct Range
{
    uint64_t begin;
    uint64_t end;
};

class FileReader
{
public:
    explicit FileReader(os::File& file) : file_(file) { Require(file.GetSize(size_)); }

    uint64_t Size() const { return size_; }

    // Fills the whole buffer or fails. It seeks each time, so header lookups and hashing can share
    // the file in any order, and the caller's position is moved.
    void Read(uint64_t offset, std::span<uint8_t> buffer)
    {
        uint64_t position = 0;
        size_t count = 0;
        Require(file_.Seek(os::Origin::Begin, static_cast<int64_t>(offset), position));
        Require(file_.Read(buffer.data(), buffer.size(), count));
        Require(count == buffer.size(), kErrorFileUnreadable);
    }

    /// Little-endian; 0 beyond the end of the file.
    template <class T>
    T Number(uint64_t offset)
    {
        // The zeros stay when the number would pass the end, so a short or empty file fails the
        // signature comparisons and is hashed as plain data instead of raising an error.
        uint8_t bytes[sizeof(T)] = {};
        if (offset + sizeof(T) <= size_)
            Read(offset, bytes);
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(T{bytes[i]} << i * kBitsPerByte);
        return value;
    }

private:
    os::File& file_;
    uint64_t size_ = 0;
};

/// What signing changes in a PE image, in file order; nothing for a file that is none.
std::vector<Range> FindUnhashedRanges(FileReader& file)
{
    const uint64_t peHeader = file.Number<uint32_t>(kPeHeaderPointerOffset);
    if (file.Number<uint16_t>(0) != kDosSignature || file.Number<uint32_t>(peHeader) != kPeSignature)
        return {};

    const uint64_t optionalHeader = peHeader + kOptionalHeaderOffset;
    const uint32_t magic = file.Number<uint16_t>(optionalHeader);
    const uint64_t directories =
        optionalHeader + (magic == kPe64Magic ? kPe64DirectoriesOffset : kPe32DirectoriesOffset);
    // For PE32 this is bytes 128 to 136 of the optional header (96 + 4 * 8), for PE32+ bytes 144
    // to 152.
    const Range entry{directories + kCertificateDirectory * kDirectorySize,
                      directories + (kCertificateDirectory + 1) * kDirectorySize};
    // The checksum lies before this entry, so the one bound shows that both are inside the file.
    if ((magic != kPe32Magic && magic != kPe64Magic) || entry.end > file.Size())
        return {};

    std::vector<Range> ranges{{optionalHeader + kChecksumOffset, optionalHeader + kChecksumOffset + sizeof(uint32_t)}};
    // The number of directories stands in the four bytes before the first. Entry 4 exists only
    // when there are at least five; otherwise the checksum alone is left out.
    if (file.Number<uint32_t>(directories - sizeof(uint32_t)) <= kCertificateDirectory)
        return ranges;
    ranges.push_back(entry);

    // A table anywhere but at the end could hide changes to the image, so then it is hashed like the rest.
    const uint64_t tableStart = file.Number<uint32_t>(entry.begin);
    // Both numbers are 32 bits wide but added as 64, so the end cannot wrap round to a small
    // offset that would pass the next check.
    const Range table{tableStart, tableStart + file.Number<uint32_t>(entry.begin + sizeof(uint32_t))};
    // Starting after the entry keeps the ranges ordered. It also drops an unsigned image's empty
    // table, whose start is 0.
    if (table.begin >= entry.end && table.end == file.Size())
        ranges.push_back(table);
    return ranges;
}

/// Several digests of the same bytes, which are read once for all of them.
class Hasher
{
public:
    explicit Hasher(std::span<const EVP_MD* const> algorithms)
    {
        for (const EVP_MD* algorithm : algorithms)
        {
            Owned<EVP_MD_CTX, EVP_MD_CTX_free>& context = contexts_.emplace_back(EVP_MD_CTX_new());
            Require(context && EVP_DigestInit_ex(context.get(), algorithm, nullptr) == 1, kErrorBadAlgorithm);
        }
    }

    void Add(ByteView data)
    {
        for (const Owned<EVP_MD_CTX, EVP_MD_CTX_free>& context : contexts_)
            Require(EVP_DigestUpdate(context.get(), data.data(), data.size()) == 1, kErrorUnexpected);
    }

    void Add(FileReader& file, Range range)
    {
        // The step is the size of the window just read: 600 KiB goes in as 256, 256 and 88. An
        // empty range reads nothing.
        for (uint64_t offset = range.begin; offset < range.end; offset += window_.size())
        {
            window_.resize(std::min<uint64_t>(kWindowSize, range.end - offset));
            file.Read(offset, window_);
            Add(window_);
        }
    }

    std::vector<Bytes> Finish()
    {
        std::vector<Bytes> digests;
        for (const Owned<EVP_MD_CTX, EVP_MD_CTX_free>& context : contexts_)
        {
            Bytes& digest = digests.emplace_back(static_cast<size_t>(EVP_MD_CTX_get_size(context.get())));
            Require(EVP_DigestFinal_ex(context.get(), digest.data(), nullptr) == 1, kErrorUnexpected);
        }
        return digests;
    }

private:
    std::vector<Owned<EVP_MD_CTX, EVP_MD_CTX_free>> contexts_;
    Bytes window_;
};

} // namespace

std::vector<Bytes> HashForCatalog(os::File& file, std::span<const EVP_MD* const> algorithms)
{
    FileReader reader(file);
    const std::vector<Range> unhashed = FindUnhashedRanges(reader);

    Hasher hasher(algorithms);
    uint64_t offset = 0;
    for (const Range& range : unhashed)
    {
        // Hashes from the end of the previous range up to this one; the call after the loop takes
        // what remains, which is nothing when the table closes the file.
        hasher.Add(reader, {offset, range.begin});
        offset = range.end;
    }
    hasher.Add(reader, {offset, reader.Size()});

    // Signing pads an image, and its digest is the same before and after.
    if (!unhashed.empty())
        hasher.Add(Bytes((kImageAlignment - reader.Size() % kImageAlignment) % kImageAlignment));
    return hasher.Finish();
}

} // namespace system_trust
