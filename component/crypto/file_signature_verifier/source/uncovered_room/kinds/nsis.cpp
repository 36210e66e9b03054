// NSIS: an installer's first header, whose flags and header length 7z and unar take.
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/raw_lzma.h"

#include "uncovered_room/kinds/bzip2_walk.h"
#include "uncovered_room/probe_reading.h"

#include <lzma.h>
#include <vyr/holders.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// NSIS: the first header: its flags, then its signature, the header's length and that of all the data behind it.
constexpr std::uint8_t kNsisMagic[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                       's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::size_t kNsisMagicField = 4;
constexpr std::size_t kNsisHeaderLengthField = 20;
/// The first header's size. Behind it lies the length of the header that follows (whose top bit says that it is
/// compressed), or the first bytes of the one stream that a solid installer compresses everything into.
constexpr std::size_t kNsisFirstHeaderSize = 28;
/// The flags of which 7z takes only the low four; unar takes any but the uninstaller's.
constexpr std::uint32_t kNsisKnownFlags = 0x0F;
constexpr std::uint32_t kNsisUninstallFlag = 0x02;
/// unar finds it at every 512th byte of the first 512 KiB of any file.
constexpr std::uint64_t kNsisUnarAlignment = 512;
constexpr std::uint64_t kNsisUnarEnd = 0x80000;

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables, of installers that makensis writes stored, and compressed by zlib, bzip2 and LZMA, solid and not: 7z
/// finds the first header at any byte where its search finds the signature (kSevenZipSearchEnd) with a type or
/// without, and with -tnsis one that starts where the search ends too (NsisReach), and takes one whose flags are known;
/// unar one that starts at a multiple of 512 bytes below 512 KiB, whatever its flags but the uninstaller's. Both want a
/// header length other than zero. What else they want of the lengths turns on the bytes behind the first header, which
/// a check does not decode: of a header stored as it is, 7z wants the stated length to be the stored one and the data's
/// length to hold it, and unar a stated length up to the stored one; but the same four bytes begin a solid installer's
/// stream (which a zlib stream's first bytes leave without the top bit of a compressed header), whose header both take
/// where its stated length is the length that it decompresses to and the data's length holds the stream. Neither
/// reads the data's length against the file's size (both take 2^31 and 2^32 - 1 in a file of a few KiB); 7z wants it
/// to reach the end of the files' data that the header names, or of a solid installer's stream, and unar takes any. The
/// least stated length that unar takes of a stored header, and 7z of a compressed one, is where the last string or
/// entry that the header names ends (3,425 and 3,686 bytes of a header of 3,884 that makensis wrote). So the guard
/// counts any stated length but zero, whatever the data's length.
vyr::result_t DetectNsis(const ArchiveProbe& probe)
{
    if (probe.position < kNsisMagicField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kNsisMagicField;
    if (probe.position >= kSevenZipSearchEnd && start != kSevenZipSearchEnd - 1)
        return vyr::sFalse;
    const bool unar = start < kNsisUnarEnd && start % kNsisUnarAlignment == 0;
    return MatchRecord<kNsisFirstHeaderSize>(probe, start, [unar](vyr::ByteRange header) {
        const auto flags = vyr::LoadLe<std::uint32_t>(header, 0);
        const bool sevenZip = (flags & ~kNsisKnownFlags) == 0;
        const bool byUnar = unar && (flags & kNsisUninstallFlag) == 0;
        return vyr::LoadLe<std::uint32_t>(header, kNsisHeaderLengthField) != 0 && (sevenZip || byUnar);
    });
}

/// Where 7z's search finds the signature, and, for 7z -tnsis, one whose header starts at the offset where the search
/// ends, its signature a field further (DetectNsis takes no other signature past the search); measured at every byte
/// from 8 bytes in front of that offset to 8 behind it, and further at aligned ones.
std::uint64_t NsisReach(bool /*executable*/)
{
    return kSevenZipSearchEnd + kNsisMagicField;
}

constexpr std::size_t kNsisDataLengthField = 24;

// Behind the first header: the length of a header stored on its own (its top bit set where the header is compressed)
// and the header's bytes, the files' data behind them, each a length (the same bit) and its bytes; or, in a solid
// installer, one compressed stream of the header's length, the header and the files' data. The header starts with its
// flags and a table of blocks, each an offset into the header and a count: pages, sections, then the entries, the
// script's instructions, each an opcode and six parameters of 32 bits. Extracting a file is opcode 20, whose third
// parameter is the offset of the file's data behind the header.
constexpr std::size_t kNsisBehindFirstHeader = kNsisFirstHeaderSize;
constexpr std::size_t kNsisStoredHeaderField = kNsisFirstHeaderSize + sizeof(std::uint32_t);
constexpr std::uint32_t kNsisCompressedBit = 0x80000000;
constexpr std::size_t kNsisEntriesOffsetField = 4 + 2 * 8;
constexpr std::size_t kNsisEntriesCountField = kNsisEntriesOffsetField + 4;
constexpr std::size_t kNsisEntrySize = 28;
constexpr std::uint32_t kNsisExtractFile = 20;
constexpr std::size_t kNsisDataOffsetParameter = 4 + 2 * 4;
/// A header stated longer than this is not read: it counts, as a reading past what the guard reads must.
constexpr std::uint64_t kNsisLongestHeader = std::uint64_t{16} << 20;
/// An LZMA stream's properties: lc, lp and pb in one byte, then the dictionary's size.
constexpr std::uint64_t kNsisLzmaPropertiesSize = 5;

/// How a decoder's reading of a stream in covered bytes ends: at the stream's end or that of the bytes that it is
/// given; where it stops at an error or has decoded what was wanted; or where it reads on into the room, or cannot be
/// followed (it then counts).
enum class NsisDecoding : std::uint8_t
{
    Ended,
    Stopped,
    IntoRoom,
};

enum class NsisMethod : std::uint8_t
{
    Deflate,
    Lzma,
};

/// Decodes the stream of `method` that starts `at` bytes from the first header's start in the covered bytes, reading no
/// further than `end`, and hands what it writes to `sink`, which says whether to go on: of its first `wanted` bytes,
/// which no match of the stream reaches back past.
template <class Sink>
NsisDecoding DecodeNsisStream(const CarriedHeader& carried, std::uint64_t at, std::uint64_t end, NsisMethod method,
                              std::uint64_t wanted, Sink&& sink)
{
    if (!Spend(carried, kDecoderCost))
        return NsisDecoding::Stopped;
    z_stream inflater = {};
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (method == NsisMethod::Deflate)
    {
        if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
            return NsisDecoding::IntoRoom;
    }
    else
    {
        const std::optional<vyr::ByteRange> properties = CoveredAt(carried, at, kNsisLzmaPropertiesSize);
        if (!properties)
            return NsisDecoding::IntoRoom;
        // Properties that liblzma refuses, makensis never writes: the reading is not followed. What is wanted reads
        // no further back than its own start.
        const LzmaStart started = StartRawLzma(decoder, LZMA_FILTER_LZMA1, *properties, wanted);
        if (started != LzmaStart::Started)
            return started == LzmaStart::PropertiesRefused ? NsisDecoding::Stopped : NsisDecoding::IntoRoom;
        at += kNsisLzmaPropertiesSize;
    }
    const vyr::scope_guard ended([&] {
        if (method == NsisMethod::Deflate)
            inflateEnd(&inflater);
        else
            lzma_end(&decoder);
    });
    std::array<std::uint8_t, kDecodedChunk> out;
    for (;;)
    {
        if (at >= end)
            return NsisDecoding::Ended;
        const vyr::ByteRange window = CoveredFrom(carried, at, std::min(kCarriedWindow, end - at));
        if (window.empty())
            return NsisDecoding::IntoRoom;
        for (std::size_t used = 0; used < window.size();)
        {
            const std::size_t step = std::min(window.size() - used, kDecodedChunk);
            std::size_t left = 0;
            std::size_t written = 0;
            bool streamEnd = false;
            bool error = false;
            if (method == NsisMethod::Deflate)
            {
                // zlib reads its input through a pointer that it does not write through.
                inflater.next_in = const_cast<Bytef*>(window.data() + used);
                inflater.avail_in = static_cast<uInt>(step);
                inflater.next_out = out.data();
                inflater.avail_out = static_cast<uInt>(out.size());
                const int inflated = inflate(&inflater, Z_NO_FLUSH);
                left = inflater.avail_in;
                written = out.size() - inflater.avail_out;
                streamEnd = inflated == Z_STREAM_END;
                error = inflated != Z_OK && inflated != Z_STREAM_END && inflated != Z_BUF_ERROR;
            }
            else
            {
                decoder.next_in = window.data() + used;
                decoder.avail_in = step;
                decoder.next_out = out.data();
                decoder.avail_out = out.size();
                const lzma_ret decoded = lzma_code(&decoder, LZMA_RUN);
                left = decoder.avail_in;
                written = out.size() - decoder.avail_out;
                streamEnd = decoded == LZMA_STREAM_END;
                error = decoded != LZMA_OK && decoded != LZMA_STREAM_END && decoded != LZMA_BUF_ERROR;
            }
            used += step - left;
            at += step - left;
            if (!Spend(carried, (step - left) + written / kDecodedBytesPerCheck))
                return NsisDecoding::Stopped;
            if (written != 0 && !sink(vyr::ByteRange(out.data(), written)))
                return NsisDecoding::Stopped;
            if (streamEnd)
                return NsisDecoding::Ended;
            // An error in covered bytes ends the reading there: makensis writes none.
            if (error)
                return NsisDecoding::Stopped;
            if (written == 0 && step == left)
                return NsisDecoding::Stopped;
        }
    }
}

/// Whether unar, reading a header of `length` bytes whose first bytes are `front`, as far as they go, may find entries
/// in it: where they start at the header's end or past it, it writes nothing of the installer (measured with their
/// offset at the header's length, 100 bytes past it and at 2^31 - 1), and bytes that another reading takes for a
/// header seldom place them within it.
bool NsisEntriesStartWithin(vyr::ByteRange front, std::uint64_t length) noexcept
{
    return front.size() < kNsisEntriesOffsetField + sizeof(std::uint32_t) ||
           vyr::LoadLe<std::uint32_t>(front, kNsisEntriesOffsetField) < length;
}

/// Whether a file that the whole `header` extracts has its data, which lies `dataStart` bytes from the first header's
/// start and on (its length, then its bytes), at or past the room. unar writes a file of every entry that the header
/// counts, wherever it lies in the header (measured: one put among the header's last bytes, the count raised to reach
/// it, is written), so entries that run on past the header's end, which makensis never writes, are not followed and
/// count, as does a header too short to hold its table of blocks.
bool NsisFilesReachRoom(const CarriedHeader& carried, vyr::ByteRange header, std::uint64_t dataStart)
{
    if (header.size() < kNsisEntriesCountField + sizeof(std::uint32_t))
        return true;
    const std::uint64_t entries = vyr::LoadLe<std::uint32_t>(header, kNsisEntriesOffsetField);
    const std::uint64_t count = vyr::LoadLe<std::uint32_t>(header, kNsisEntriesCountField);
    if (entries >= header.size())
        return false;
    if (entries + count * kNsisEntrySize > header.size())
        return true;
    for (std::uint64_t index = 0; index < count; ++index)
    {
        if (!Spend(carried, kNsisEntrySize))
            return false;
        const vyr::ByteRange fields =
            header.subspan(static_cast<std::size_t>(entries + index * kNsisEntrySize), kNsisEntrySize);
        if (vyr::LoadLe<std::uint32_t>(fields) != kNsisExtractFile)
            continue;
        const std::uint64_t data = dataStart + vyr::LoadLe<std::uint32_t>(fields, kNsisDataOffsetParameter);
        const std::optional<vyr::ByteRange> size = CoveredAt(carried, data, sizeof(std::uint32_t));
        if (!size ||
            data + sizeof(std::uint32_t) + (vyr::LoadLe<std::uint32_t>(*size) & ~kNsisCompressedBit) > carried.toRoom)
            return true;
    }
    return false;
}

/// Appends to `kept` what of `bytes` it lacks of `wanted` bytes.
void KeepFront(std::vector<std::uint8_t>& kept, vyr::ByteRange bytes, std::uint64_t wanted)
{
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - kept.size(), bytes.size()));
    kept.insert(kept.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
}

/// The `size` covered bytes from `at`, read a window at a time: none where they run on into the room.
std::optional<std::vector<std::uint8_t>> CopyCovered(const CarriedHeader& carried, std::uint64_t at, std::uint64_t size)
{
    std::vector<std::uint8_t> kept;
    while (kept.size() < size)
    {
        const vyr::ByteRange window =
            CoveredFrom(carried, at + kept.size(), std::min(kCarriedWindow, size - kept.size()));
        if (window.empty() || !Spend(carried, window.size()))
            return std::nullopt;
        KeepFront(kept, window, size);
    }
    return kept;
}

/// The first byte of each block of a stream that NSIS's own bzip2 writes, where standard bzip2 writes six.
constexpr std::uint8_t kNsisBzip2BlockMagic = 0x31;

/// How far in front of the room an installer's end may lie, where a signer pads the file to the signature's table.
constexpr std::uint64_t kNsisSignerPadding = 8;

/// Whether unar, reading the files' data behind a header that the guard does not decode (NSIS's own bzip2), reads on
/// into the room. makensis writes the header's block and then each file's, its length (the compressed bit aside) and
/// its bytes, one behind the other, and the checksum behind the last of them, where the length that the first header
/// states of the data ends, or, with its check off, no checksum (measured on its installers stored, compressed by
/// zlib and by bzip2). The blocks are walked from the header's on, through covered bytes, to where the installer
/// may end: where the stated length ends, with its checksum or without, or where the checksum would end right in
/// front of the room. The reading counts where a block runs on into the room, or a length lies there, before it ends;
/// and at its end where the four bytes there, read as a further block's length, place it across the start of the room
/// and within the file (of honest checksums, about one in 2^31 / the room's size). That catches a crafter who cuts
/// the stated length short of the files and puts the forger's file in the room behind the others, or behind the
/// header's block where the checksum would lie. unar parses nothing of an installer whose stated length ends right
/// behind the header's block or up to four bytes on (measured at every length from 0 to 200 bytes past the block, and
/// at every 97th from there to the whole: it writes the files at all others). Not caught: a header, which only its
/// decoding shows, that names a file's data further in than a block that makensis would write there.
bool NsisBlocksReachRoom(const CarriedHeader& carried, std::uint64_t dataLength)
{
    std::uint64_t at = kNsisBehindFirstHeader;
    std::uint64_t dataStart = 0;
    for (bool header = true;; header = false)
    {
        if (!Spend(carried, sizeof(std::uint32_t)))
            return false;
        const std::uint64_t checksumEnd = at + sizeof(std::uint32_t);
        if (!header && at == dataStart && dataLength >= at && dataLength <= checksumEnd)
            return false;
        const bool ends =
            !header && (at == dataLength || checksumEnd == dataLength ||
                        (checksumEnd <= carried.toRoom && carried.toRoom - checksumEnd < kNsisSignerPadding));
        const std::optional<vyr::ByteRange> lengthField = CoveredAt(carried, at, sizeof(std::uint32_t));
        if (!lengthField)
            return !ends;
        const std::uint64_t end = checksumEnd + (vyr::LoadLe<std::uint32_t>(*lengthField) & ~kNsisCompressedBit);
        if (ends)
            return end > carried.toRoom && carried.position + end <= carried.fileSize;
        if (end > carried.toRoom)
            return true;
        at = end;
        dataStart = header ? end : dataStart;
    }
}

/// Whether the bytes behind the first header start a solid installer's one stream compressed by `method`: what it
/// decompresses to starts with the header's length, as makensis writes it.
bool NsisSolidStream(const CarriedHeader& carried, NsisMethod method, std::uint32_t headerLength)
{
    std::vector<std::uint8_t> front;
    DecodeNsisStream(carried, kNsisBehindFirstHeader, carried.toRoom, method, sizeof(std::uint32_t),
                     [&](vyr::ByteRange bytes) {
                         KeepFront(front, bytes, sizeof(std::uint32_t));
                         return front.size() < sizeof(std::uint32_t);
                     });
    return front.size() == sizeof(std::uint32_t) && vyr::LoadLe<std::uint32_t>(front) == headerLength;
}

constexpr std::size_t kNsisLzmaDictionaryField = 1;

/// Where the files that a solid installer's `header` extracts start in what its stream decompresses to, in order,
/// each at its length: behind the header's length and the header, as far in as the entry's offset says. Empty where
/// the header's entries start past its end, whence unar writes nothing; none where they run on past it, or the header
/// is too short to hold its table of blocks, which count (NsisFilesReachRoom).
std::optional<std::vector<std::uint64_t>> NsisSolidFileStarts(const CarriedHeader& carried, vyr::ByteRange header)
{
    if (header.size() < kNsisEntriesCountField + sizeof(std::uint32_t))
        return std::nullopt;
    const std::uint64_t entries = vyr::LoadLe<std::uint32_t>(header, kNsisEntriesOffsetField);
    const std::uint64_t count = vyr::LoadLe<std::uint32_t>(header, kNsisEntriesCountField);
    std::vector<std::uint64_t> starts;
    if (entries >= header.size())
        return starts;
    if (entries + count * kNsisEntrySize > header.size())
        return std::nullopt;
    for (std::uint64_t index = 0; index < count; ++index)
    {
        if (!Spend(carried, kNsisEntrySize))
            return starts;
        const vyr::ByteRange fields =
            header.subspan(static_cast<std::size_t>(entries + index * kNsisEntrySize), kNsisEntrySize);
        if (vyr::LoadLe<std::uint32_t>(fields) == kNsisExtractFile)
            starts.push_back(sizeof(std::uint32_t) + header.size() +
                             vyr::LoadLe<std::uint32_t>(fields, kNsisDataOffsetParameter));
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

/// What a solid installer's stream decompresses to, taken as unar reads it, a piece at a time: the header's length and
/// the header, then each file that the header extracts, its length and its bytes, up to the end of the one that ends
/// last, where unar has all that it writes. Each file's length is taken whole, its top bit too.
class NsisSolidReading
{
public:
    NsisSolidReading(const CarriedHeader& carried, std::uint32_t headerLength)
        : carried_(carried), headerEnd_(sizeof(std::uint32_t) + std::uint64_t{headerLength})
    {}

    /// Takes the next decompressed `bytes`: whether unar reads on for more.
    bool Take(vyr::ByteRange bytes)
    {
        for (std::size_t used = 0; used < bytes.size() && !Done() && !counts_;)
        {
            if (!starts_)
            {
                const std::size_t kept = header_.size();
                KeepFront(header_, bytes.subspan(used), headerEnd_);
                used += header_.size() - kept;
                position_ = header_.size();
                if (position_ < headerEnd_)
                    continue;
                starts_ = NsisSolidFileStarts(carried_, vyr::ByteRange(header_).subspan(sizeof(std::uint32_t)));
                counts_ = !starts_;
                header_ = {};
                continue;
            }
            // Bytes that no length lies in are passed over, up to the next file's length or the last file's end;
            // a length's bytes are taken one at a time, the last four kept, as a length may start within the one in
            // front.
            const bool length = next_ < starts_->size();
            const std::uint64_t to = length ? (*starts_)[next_] : needed_;
            if (position_ < to)
            {
                const std::uint64_t passed = std::min<std::uint64_t>(to - position_, bytes.size() - used);
                used += static_cast<std::size_t>(passed);
                position_ += passed;
                continue;
            }
            lengthBytes_ = lengthBytes_ >> 8 | std::uint32_t{bytes[used]} << 24;
            ++used;
            if (++position_ == (*starts_)[next_] + sizeof(std::uint32_t))
            {
                needed_ = std::max(needed_, position_ + lengthBytes_);
                ++next_;
            }
        }
        return !Done() && !counts_;
    }

    /// Whether unar has read all that it writes.
    bool Done() const noexcept { return starts_ && next_ == starts_->size() && position_ >= needed_; }

    /// Whether the header places entries where they are not followed.
    bool Counts() const noexcept { return counts_; }

private:
    const CarriedHeader& carried_;
    const std::uint64_t headerEnd_;
    std::vector<std::uint8_t> header_;
    std::optional<std::vector<std::uint64_t>> starts_;
    std::size_t next_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t needed_ = 0;
    std::uint32_t lengthBytes_ = 0;
    bool counts_ = false;
};

/// Whether the checks' budget has run out, so that a walk that stopped takes nothing.
bool NsisBudgetSpent(const CarriedHeader& carried) noexcept
{
    return carried.spent && carried.budget && *carried.spent > *carried.budget;
}

/// Whether unar, decoding a solid installer's stream compressed by LZMA on as far as the installer's header places its
/// files, whatever the first header states of the data's length, reads on into the room for the bytes that it writes.
/// The stream is decoded through covered bytes as unar reads it (NsisSolidReading), and counts where it comes to the
/// room before unar has all that it writes; not where it ends, its end marker in covered bytes, or meets an error
/// there, in front of that (unar then writes nothing of what would follow), nor where the files end in front of the
/// room and the stream runs on into it (liblzma asks for up to four bytes more than unar to write the same bytes,
/// measured at every byte around the end of a file's data, so a room that starts within those counts). 7z reads it no
/// further than the stated length (measured on makensis's installers cut short: 7z writes what the bytes up to that
/// length decode to, and unar the whole file). unar takes the stream only where its properties are those that makensis
/// writes (0x5D) and its dictionary a multiple of 64 KiB, and fails at a match that reaches back past the dictionary,
/// 4 KiB where it is 0 (measured on streams coded anew with each other lc, lp and pb, and on makensis's with its
/// dictionary cut), all of which liblzma decodes as unar does; so the walk decodes by the stated dictionary, and a
/// stream whose dictionary is larger than the walk sets aside (kLongestLzmaDictionary) counts where it stops at an
/// error past that many bytes.
bool UnarLzmaCarries(const CarriedHeader& carried, std::uint32_t headerLength)
{
    const std::optional<vyr::ByteRange> properties =
        CoveredAt(carried, kNsisBehindFirstHeader, kNsisLzmaPropertiesSize);
    if (!properties)
        return true;
    const std::uint64_t dictionary = vyr::LoadLe<std::uint32_t>(*properties, kNsisLzmaDictionaryField);
    NsisSolidReading reading(carried, headerLength);
    std::uint64_t decoded = 0;
    // The reading is given a byte past the room's start, so that one that comes to the room runs on into it.
    const NsisDecoding read = DecodeNsisStream(carried, kNsisBehindFirstHeader, carried.toRoom + 1, NsisMethod::Lzma,
                                               kLongestLzmaDictionary, [&](vyr::ByteRange bytes) {
                                                   decoded += bytes.size();
                                                   return reading.Take(bytes);
                                               });
    if (reading.Counts())
        return true;
    if (reading.Done() || NsisBudgetSpent(carried))
        return false;
    return read == NsisDecoding::IntoRoom ||
           (read == NsisDecoding::Stopped && dictionary > kLongestLzmaDictionary && decoded > kLongestLzmaDictionary);
}

/// Whether unar, reading a header on its own behind the first header, reads on into the room: none where it reads no
/// such header there, and so decodes a solid installer's stream instead (UnarReadsIntoRoom). Followed: a header stored,
/// or compressed by zlib or LZMA within the length in front of it (unar reads it no further, and fails where that
/// length is a byte short), and the files' data behind it, each its length and its bytes, where the header's entries
/// extract them (unar reads no more of a file than that length). The reading counts where the header or a file's data
/// runs on into the room, or cannot be followed, while the files' data lie in the file; not where the header's entries
/// start past its end. A header compressed by NSIS's own bzip2, which no library decodes, is judged by the walk of the
/// files' blocks behind it (NsisBlocksReachRoom). Where the files' data would start at or past the file's end, unar
/// writes nothing, not even a file's name, stored or compressed (measured with the header's length at every byte from
/// 33 short of the file's end to past it, and at 1 MiB and 2^31 - 16): no header is read. Where a stored header's
/// entries start past its end, unar takes no header either.
std::optional<bool> UnarHeaderReadsIntoRoom(const CarriedHeader& carried, std::uint32_t headerLength,
                                            std::uint32_t dataLength, std::uint32_t stored)
{
    const std::uint64_t block = stored & ~kNsisCompressedBit;
    const std::uint64_t dataStart = kNsisStoredHeaderField + block;
    if (carried.position + dataStart >= carried.fileSize)
        return std::nullopt;
    // A header stored as it is, of the stated length or longer, as unar takes it.
    if ((stored & kNsisCompressedBit) == 0)
    {
        if (block < headerLength)
            return std::nullopt;
        if (const std::optional<std::vector<std::uint8_t>> bytes =
                CopyCovered(carried, kNsisStoredHeaderField, headerLength))
        {
            if (!NsisEntriesStartWithin(*bytes, headerLength))
                return std::nullopt;
            return NsisFilesReachRoom(carried, *bytes, dataStart);
        }
        return NsisEntriesStartWithin(
            CoveredFrom(carried, kNsisStoredHeaderField, kNsisEntriesOffsetField + sizeof(std::uint32_t)),
            headerLength);
    }
    std::vector<std::uint8_t> header;
    bool decoded = false;
    for (const NsisMethod method : {NsisMethod::Deflate, NsisMethod::Lzma})
    {
        header.clear();
        const NsisDecoding read = DecodeNsisStream(carried, kNsisStoredHeaderField, dataStart, method, headerLength,
                                                   [&](vyr::ByteRange bytes) {
                                                       KeepFront(header, bytes, headerLength);
                                                       return header.size() < headerLength;
                                                   });
        if (read == NsisDecoding::IntoRoom && NsisEntriesStartWithin(header, headerLength))
            return true;
        decoded = decoded || header.size() == headerLength;
        if (header.size() == headerLength && NsisFilesReachRoom(carried, header, dataStart))
            return true;
    }
    if (decoded)
        return false;
    // A header's block that NSIS's bzip2 wrote starts with its block's byte; a solid installer's stream of it has that
    // byte four bytes in front, and here the map of the bytes that its first block uses, which holds the zeros of the
    // header's length and so has its top bit set.
    const std::optional<vyr::ByteRange> first = CoveredAt(carried, kNsisStoredHeaderField, 1);
    if (first && (*first)[0] == kNsisBzip2BlockMagic)
        return NsisBlocksReachRoom(carried, dataLength);
    return std::nullopt;
}

/// Whether unar, which reads an installer by its own header whatever the first header states of the data's length,
/// reads on into the room (measured with unar on makensis's installers stored, compressed by zlib, by LZMA and by
/// bzip2, solid and not, the data's length cut to 1 and to 28 bytes: it writes their files all the same). A solid
/// installer's stream compressed by zlib is walked to its end as 7z and unar read it (UnarDeflateCarries), and one
/// compressed by LZMA decoded up to the end of the files that its header places (UnarLzmaCarries). A header on its own
/// behind the first header is followed as unar reads it (UnarHeaderReadsIntoRoom); where unar reads none there, it
/// decodes the bytes behind the first header as a solid installer's stream. makensis writes the header's length in
/// front of the header, so a solid stream's first bytes read as that length, and unar tries them so first: a solid
/// stream compressed by NSIS's bzip2 whose first four bytes give a compressed header of 305 bytes, or a stored one of
/// 66,097 bytes longer than the header's stated length, whose reading fails, is decoded as the stream all the same,
/// while an installer of a header compressed by zlib whose length's first byte is a bzip2 block's is read by its
/// header. A stream of NSIS's bzip2, which starts with a block's byte, is walked by its blocks to the end's byte
/// (WalkNsisBzip2): unar decodes it as far as the header places the files in it, and stops at the end's byte, writing
/// nothing of what the header places behind it, and at any byte behind a block but a block's. Left to the first
/// header's length: LZMA properties that liblzma refuses.
bool UnarReadsIntoRoom(const CarriedHeader& carried, std::uint32_t headerLength, std::uint32_t dataLength)
{
    if (headerLength > kNsisLongestHeader)
        return true;
    const std::optional<vyr::ByteRange> lengthField = CoveredAt(carried, kNsisBehindFirstHeader, sizeof(std::uint32_t));
    if (!lengthField)
        return true;
    const auto stored = vyr::LoadLe<std::uint32_t>(*lengthField);
    // A solid installer's stream compressed by zlib is walked as 7z inflates it, and as unar decodes it
    // (UnarDeflateCarries), a stored block's length with its data straight behind it, no complement: unar decodes it on
    // as far as the files lie in it, and so reads the room where either walk runs on into it. makensis writes the
    // complement, which unar misreads, failing in the covered bytes where the installer's stored blocks are followed by
    // zlib's walk.
    if (NsisSolidStream(carried, NsisMethod::Deflate, headerLength))
        return UnarDeflateCarries(carried, kNsisBehindFirstHeader);
    // One compressed by LZMA is walked as unar decodes it (UnarLzmaCarries); where that does not count, the bytes are
    // judged as a header's on their own as well.
    if (NsisSolidStream(carried, NsisMethod::Lzma, headerLength) && UnarLzmaCarries(carried, headerLength))
        return true;
    if (const std::optional<bool> read = UnarHeaderReadsIntoRoom(carried, headerLength, dataLength, stored))
        return *read;
    return static_cast<std::uint8_t>(stored) == kNsisBzip2BlockMagic &&
           WalkNsisBzip2(carried, kNsisBehindFirstHeader).carries;
}

/// A first header that lies whole in covered bytes in front of a room, which 7z or unar takes where it lies
/// (DetectNsis): both read the header behind it, stored or compressed, and the files' data that the header places in
/// the data behind the first header, or decode the one stream of a solid installer, and write the files out of
/// whatever those bytes hold. makensis states the length of all of the installer from the first header on, the
/// checksum at its end among it, and ends the installer there, the signature's table behind it; 7z reads the data no
/// further than that length, and unar by the installer's own header (UnarReadsIntoRoom). So the installer reaches the
/// room where that length runs on into it, or unar's reading does: an installer stored, whose file's data the room
/// holds from 200 bytes in, is written out by 7z, plain and -tnsis, and unar, and one whose length ends in front of the
/// room, as makensis made it, stored, compressed by zlib or by LZMA, solid or not, by neither from the room; one whose
/// length a crafter cut short of its files, its header stored or compressed by zlib or LZMA, by unar.
bool CarryNsis(const CarriedHeader& carried)
{
    const vyr::ByteRange covered = CarriedBytes(carried);
    if (covered.size() < kNsisFirstHeaderSize ||
        !std::equal(std::begin(kNsisMagic), std::end(kNsisMagic), covered.begin() + kNsisMagicField))
        return false;
    const std::uint64_t start = carried.position;
    const bool unar = start < kNsisUnarEnd && start % kNsisUnarAlignment == 0;
    const auto flags = vyr::LoadLe<std::uint32_t>(covered, 0);
    const bool sevenZip = start < kSevenZipSearchEnd && (flags & ~kNsisKnownFlags) == 0;
    const bool byUnar = unar && (flags & kNsisUninstallFlag) == 0;
    const auto headerLength = vyr::LoadLe<std::uint32_t>(covered, kNsisHeaderLengthField);
    if (headerLength == 0 || !(sevenZip || byUnar))
        return false;
    const auto dataLength = vyr::LoadLe<std::uint32_t>(covered, kNsisDataLengthField);
    return dataLength > carried.toRoom || (byUnar && UnarReadsIntoRoom(carried, headerLength, dataLength));
}

constexpr SignedArchiveDetector kDetectors[] = {
    // Its flags lie in front of its signature.
    {UncoveredArchive::Nsis, kNsisMagic, DetectNsis, kNsisMagicField, NsisReach,
     HeaderBefore(kNsisFirstHeaderSize - kNsisMagicField), kNsisMagicField, 0, CarryNsis, UINT64_MAX, nullptr,
     kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kNsisKind = {
    "NSIS",
    "7z -tnsis, 7z, unar",
    "the signature starting in the first 8 MiB of any file, for 7z -tnsis the header starting at 8 MiB too; for unar "
    "the header at every 512th byte of the first 512 KiB; whole in covered bytes in front of a room in the first 8 "
    "MiB, where the "
    "length of the installer that the first header states runs on into the room, or, for unar, where the files' data "
    "that the installer's own header places, stored or compressed by zlib or LZMA, does, or, behind a header "
    "compressed by NSIS's bzip2, the files' blocks walked from the header's on before they come to where the stated "
    "length ends, or a solid installer's stream compressed by zlib, walked to its end as 7z and as unar read it, or "
    "one compressed by LZMA, decoded as unar reads it up to the end of the files that its header places, or by "
    "NSIS's bzip2, walked by its blocks to the end's byte (CarryNsis)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
