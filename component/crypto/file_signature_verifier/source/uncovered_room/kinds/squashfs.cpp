// squashfs: a superblock of a known major version, in either byte order, under the magic of plain or of LZMA images.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// squashfs: the superblock's magic, in either byte order, and the major version at 28. 7z also takes the magic that
// marks an LZMA image ("shsq", and "qshs" big-endian) and reads the rest as it reads any image, so a mksquashfs image
// of stored data under that magic has its files written out.
constexpr std::uint8_t kSquashfsLeMagic[] = {'h', 's', 'q', 's'};
constexpr std::uint8_t kSquashfsBeMagic[] = {'s', 'q', 's', 'h'};
constexpr std::uint8_t kSquashfsLzmaLeMagic[] = {'s', 'h', 's', 'q'};
constexpr std::uint8_t kSquashfsLzmaBeMagic[] = {'q', 's', 'h', 's'};
constexpr std::size_t kSquashfsMajorField = 28;
constexpr std::uint16_t kSquashfsLatestMajor = 4;

// The fields of a version 4 superblock that 7z checks before it reads a table.
constexpr std::size_t kSuperblock4Size = 96;
constexpr std::size_t kInodeCountField = 4;
constexpr std::size_t kBlockSizeField = 12;
constexpr std::size_t kFragmentCountField = 16;
constexpr std::size_t kCompressionField = 20;
constexpr std::size_t kBlockLogField = 22;
constexpr std::size_t kFlagsField = 24;
constexpr std::size_t kIdCountField = 26;
constexpr std::size_t kBytesUsedField = 40;
constexpr std::size_t kIdTableField = 48;
constexpr std::size_t kXattrTableField = 56;
constexpr std::size_t kInodeTableField = 64;
constexpr std::size_t kDirectoryTableField = 72;
constexpr std::size_t kFragmentTableField = 80;
constexpr std::size_t kExportTableField = 88;
constexpr std::uint16_t kSmallestBlockLog = 12;
constexpr std::uint16_t kLargestBlockLog = 23;
/// The flag that asks for checks of the data, which 7z does not read.
constexpr std::uint16_t kCheckFlag = 0x0004;
/// The largest image that 7z opens, in bytes used: at the start of a file, and where it finds one further on.
constexpr std::uint64_t kLargestBytesUsedAtStart = 0xFFFFFFFF000;
constexpr std::uint64_t kLargestBytesUsed = std::numeric_limits<std::int64_t>::max();

/// The compressors of version 4 that 7z reads: zlib, LZMA, LZO, xz and zstd; not LZ4. It refuses any other, even
/// where every block is stored.
constexpr bool Is7zCompression(std::uint16_t compression) noexcept
{
    return (compression >= 1 && compression <= 4) || compression == 6;
}

/// Measured on mutations of every field of a version 4 superblock that mksquashfs writes: 7z takes blocks of 4 KiB to
/// 8 MiB whose size is the power of two that their log gives, the compressors above, any flags but the check flag,
/// any minor version and a size up to kLargestBytesUsedAtStart at the start of a file and kLargestBytesUsed further on
/// that reaches the start of the ids' table, wherever that lies (the id table's index moved with it is taken there);
/// it reads the counts of inodes, fragments and ids, the root inode and the other tables' starts against what the
/// tables hold, and refuses a table moved with its content, so those count whatever they say. Majors 1 to 3 lay the
/// superblock out otherwise, and no tool at hand writes them; 7z took no image of version 4 turned big-endian field by
/// field, but that is no proof that it takes none: those count by their major alone.
bool TakesSuperblock4(vyr::ByteRange superblock, std::uint64_t position) noexcept
{
    const auto blockLog = vyr::LoadLe<std::uint16_t>(superblock, kBlockLogField);
    const auto bytesUsed = vyr::LoadLe<std::uint64_t>(superblock, kBytesUsedField);
    return blockLog >= kSmallestBlockLog && blockLog <= kLargestBlockLog &&
           vyr::LoadLe<std::uint32_t>(superblock, kBlockSizeField) == std::uint32_t{1} << blockLog &&
           Is7zCompression(vyr::LoadLe<std::uint16_t>(superblock, kCompressionField)) &&
           (vyr::LoadLe<std::uint16_t>(superblock, kFlagsField) & kCheckFlag) == 0 &&
           bytesUsed <= (position == 0 ? kLargestBytesUsedAtStart : kLargestBytesUsed) &&
           vyr::LoadLe<std::uint64_t>(superblock, kIdTableField) <= bytesUsed;
}

template <bool BigEndian>
vyr::result_t DetectSquashfs(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSquashfsMajorField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto load16 = [](vyr::ByteRange bytes, std::size_t at) {
        return BigEndian ? vyr::LoadBe<std::uint16_t>(bytes, at) : vyr::LoadLe<std::uint16_t>(bytes, at);
    };
    const auto major = load16(*header, kSquashfsMajorField);
    if (major < 1 || major > kSquashfsLatestMajor)
        return vyr::sFalse;
    if (BigEndian || major < kSquashfsLatestMajor)
        return vyr::sOK;
    const auto superblock = Front(probe, kSuperblock4Size);
    if (!superblock)
        return vyr::sFalse;
    return Found(TakesSuperblock4(*superblock, probe.position));
}

// The starts of the tables that 7z reads, from the image's start: the extended attributes', the inodes', the
// directories', the fragments', the export table's and the ids' (those that an image leaves out are all ones).
constexpr std::size_t kTableFields[] = {kIdTableField,        kXattrTableField,    kInodeTableField,
                                        kDirectoryTableField, kFragmentTableField, kExportTableField};
constexpr std::uint64_t kNoTable = UINT64_MAX;

// The metadata that 7z reads of a version 4 image, in metadata blocks: a 16-bit header, whose top bit says that the
// block is stored and whose other bits give its size, then at most 8 KiB, stored or compressed. The inode table runs
// from its start to the directories', inode behind inode; the fragment table and the ids' table are indexes of 64-bit
// offsets of their blocks.
constexpr std::size_t kMetadataHeaderSize = 2;
constexpr std::uint16_t kMetadataStored = 0x8000;
constexpr std::size_t kMetadataSize = 8192;
constexpr std::uint16_t kZlibCompression = 1;
constexpr std::uint16_t kXzCompression = 4;
/// The most memory that decoding an xz metadata block may take: its dictionary is no larger than the block.
constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{16} << 20;
constexpr std::size_t kFragmentEntrySize = 16;
constexpr std::size_t kIdSize = 4;
/// A block's or fragment's size: its low 24 bits, the bit above them saying that it is stored; a block of no size is a
/// hole.
constexpr std::uint32_t kDataSizeMask = 0x00FFFFFF;
constexpr std::uint32_t kNoFragment = 0xFFFFFFFF;
/// What a metadata block costs beyond its bytes, in bytes looked at, stored or compressed, as a candidate's check costs
/// the search (and setting up an inflater for a compressed one), and how many bytes that an inflater writes count as
/// one, as for a gzip stream's blocks: so that an honest image's inodes, which compress well, cost about what their
/// compressed bytes do, while a long table of stored blocks of no length, which read next to nothing each, runs the
/// budget out as a room crowded with candidates does.
constexpr std::uint64_t kMetadataBlockCost = 64;
constexpr std::uint64_t kInflatedBytesPerCheck = 64;
// Inodes: a common header of 16 bytes (type, mode, owner, group, time, number), then each type's fields.
enum InodeType : std::uint16_t
{
    kBasicDirectory = 1,
    kBasicFile = 2,
    kBasicSymlink = 3,
    kBasicBlockDevice = 4,
    kBasicCharDevice = 5,
    kBasicFifo = 6,
    kBasicSocket = 7,
    kExtendedDirectory = 8,
    kExtendedFile = 9,
    kExtendedSymlink = 10,
    kExtendedBlockDevice = 11,
    kExtendedCharDevice = 12,
    kExtendedFifo = 13,
    kExtendedSocket = 14,
};
constexpr std::size_t kInodeHeaderSize = 16;
/// A basic file: its blocks' start (32-bit), fragment, offset in it and size (32-bit), then its blocks' sizes.
constexpr std::size_t kBasicFileSize = kInodeHeaderSize + 16;
/// An extended file: its blocks' start and size (64-bit), sparse bytes, links, fragment, offset and attributes.
constexpr std::size_t kExtendedFileSize = kInodeHeaderSize + 40;
constexpr std::size_t kBasicDirectorySize = kInodeHeaderSize + 16;
/// An extended directory: links, size, start, parent, the count of its index's entries at 32, offset, attributes;
/// then each entry of the index: three 32-bit fields, the last a name's length less one, and the name.
constexpr std::size_t kExtendedDirectorySize = kInodeHeaderSize + 24;
constexpr std::size_t kDirectoryIndexCountField = 32;
constexpr std::size_t kDirectoryIndexEntrySize = 12;
/// A link: its links and its target's length (32-bit each) at 16 and 20, then the target; an extended one has its
/// attributes behind it.
constexpr std::size_t kSymlinkSize = kInodeHeaderSize + 8;
constexpr std::size_t kSymlinkTargetField = 20;

/// The inodes of an image's table, read from its decoded bytes as they come, a metadata block at a time, behind one
/// another as 7z reads them: what lies across a block's end is kept only as far as the fields read need it (an inode's
/// fixed part, a block's size, an entry of a directory's index), so that a table of any length is read in the memory of
/// one block. An inode that the table's end cuts places nothing, and ends the walk.
class InodeWalk
{
public:
    InodeWalk(std::uint64_t count, std::uint64_t blockSize) : left_(count), blockSize_(blockSize)
    {
        if (left_ == 0)
            reading_ = Reading::Done;
    }

    /// Reads the table's next decoded bytes: whether an inode read whole places a file's block where `past` (its
    /// place and length) says that it lies in the room or further than the bytes held, or is of a type that 7z does
    /// not read, so that the walk cannot tell where the next one starts.
    template <class Past>
    bool Read(vyr::ByteRange bytes, const Past& past)
    {
        while (!bytes.empty() && reading_ != Reading::Done)
        {
            if (reading_ == Reading::Skipped)
            {
                const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(skipped_, bytes.size()));
                skipped_ -= step;
                bytes = bytes.subspan(step);
                if (skipped_ == 0 && (entries_ != 0 ? Want(Reading::IndexEntry, kDirectoryIndexEntrySize) : EndInode()))
                    return true;
                continue;
            }
            const std::size_t step = std::min(wanted_ - held_, bytes.size());
            std::copy_n(bytes.begin(), step, field_.begin() + static_cast<std::ptrdiff_t>(held_));
            held_ += step;
            bytes = bytes.subspan(step);
            if (held_ == wanted_ && Took(past))
                return true;
        }
        return false;
    }

private:
    enum class Reading : std::uint8_t
    {
        /// An inode's common header, then its type's fixed fields.
        Fixed,
        /// A file's block sizes.
        BlockSizes,
        /// The fields of an entry of an extended directory's index, in front of its name.
        IndexEntry,
        /// A link's target, an index entry's name.
        Skipped,
        /// Every inode that the superblock counts.
        Done,
    };

    /// The fixed part of an inode of `type`: none for a type that 7z does not read.
    static std::optional<std::size_t> FixedSize(std::uint16_t type) noexcept
    {
        switch (type)
        {
        case kBasicDirectory:
            return kBasicDirectorySize;
        case kBasicFile:
            return kBasicFileSize;
        case kExtendedFile:
            return kExtendedFileSize;
        case kExtendedDirectory:
            return kExtendedDirectorySize;
        case kBasicSymlink:
        case kExtendedSymlink:
            return kSymlinkSize;
        case kBasicBlockDevice:
        case kBasicCharDevice:
        case kExtendedFifo:
        case kExtendedSocket:
            return kInodeHeaderSize + 8;
        case kBasicFifo:
        case kBasicSocket:
            return kInodeHeaderSize + 4;
        case kExtendedBlockDevice:
        case kExtendedCharDevice:
            return kInodeHeaderSize + 12;
        default:
            return std::nullopt;
        }
    }

    /// Takes the field that `field_` holds whole: whether the inode that it ends places a block as Read says.
    template <class Past>
    bool Took(const Past& past)
    {
        const vyr::ByteRange field(field_.data(), held_);
        switch (reading_)
        {
        case Reading::Fixed:
        {
            const std::uint16_t type = vyr::LoadLe<std::uint16_t>(field, 0);
            const std::optional<std::size_t> fixed = FixedSize(type);
            if (!fixed)
                return true;
            if (held_ < *fixed)
            {
                wanted_ = *fixed;
                return false;
            }
            return TookFixed(type, field);
        }
        case Reading::BlockSizes:
        {
            const std::uint32_t length = vyr::LoadLe<std::uint32_t>(field, 0) & kDataSizeMask;
            if (length != 0)
            {
                placed_ = placed_ || past(blockAt_, length);
                blockAt_ += length;
            }
            return --entries_ != 0 ? Want(Reading::BlockSizes, sizeof(std::uint32_t)) : EndInode();
        }
        case Reading::IndexEntry:
            --entries_;
            return Skip(std::uint64_t{vyr::LoadLe<std::uint32_t>(field, 8)} + 1);
        default:
            return false;
        }
    }

    /// Takes an inode's fixed part: a file's blocks, a link's target or a directory's index follow it.
    bool TookFixed(std::uint16_t type, vyr::ByteRange fixed)
    {
        switch (type)
        {
        case kBasicFile:
            return File(vyr::LoadLe<std::uint32_t>(fixed, kInodeHeaderSize),
                        vyr::LoadLe<std::uint32_t>(fixed, kInodeHeaderSize + 12),
                        vyr::LoadLe<std::uint32_t>(fixed, kInodeHeaderSize + 4));
        case kExtendedFile:
            return File(vyr::LoadLe<std::uint64_t>(fixed, kInodeHeaderSize), vyr::LoadLe<std::uint64_t>(fixed, 24),
                        vyr::LoadLe<std::uint32_t>(fixed, kInodeHeaderSize + 28));
        case kBasicSymlink:
            return Skip(vyr::LoadLe<std::uint32_t>(fixed, kSymlinkTargetField));
        case kExtendedSymlink:
            return Skip(std::uint64_t{vyr::LoadLe<std::uint32_t>(fixed, kSymlinkTargetField)} + sizeof(std::uint32_t));
        case kExtendedDirectory:
            entries_ = vyr::LoadLe<std::uint16_t>(fixed, kDirectoryIndexCountField);
            return entries_ != 0 ? Want(Reading::IndexEntry, kDirectoryIndexEntrySize) : EndInode();
        default:
            return EndInode();
        }
    }

    /// A file's blocks from `start`: a size for each whole block of its `size` bytes, and one for the rest where no
    /// fragment holds it.
    bool File(std::uint64_t start, std::uint64_t size, std::uint32_t fragment)
    {
        entries_ = size / blockSize_ + (fragment == kNoFragment && size % blockSize_ != 0 ? 1 : 0);
        blockAt_ = start;
        return entries_ != 0 ? Want(Reading::BlockSizes, sizeof(std::uint32_t)) : EndInode();
    }

    bool Skip(std::uint64_t bytes)
    {
        if (bytes == 0)
            return entries_ != 0 ? Want(Reading::IndexEntry, kDirectoryIndexEntrySize) : EndInode();
        skipped_ = bytes;
        reading_ = Reading::Skipped;
        return false;
    }

    bool Want(Reading reading, std::size_t size) noexcept
    {
        reading_ = reading;
        wanted_ = size;
        held_ = 0;
        return false;
    }

    /// The inode read whole: whether it placed a block as Read says.
    bool EndInode() noexcept
    {
        if (placed_)
            return true;
        if (--left_ == 0)
            reading_ = Reading::Done;
        else
            Want(Reading::Fixed, kInodeHeaderSize);
        return false;
    }

    std::uint64_t left_;
    const std::uint64_t blockSize_;
    Reading reading_ = Reading::Fixed;
    std::array<std::uint8_t, kExtendedFileSize> field_{};
    std::size_t wanted_ = kInodeHeaderSize;
    std::size_t held_ = 0;
    /// What is left of the list that the inode read holds: a file's block sizes, a directory's index entries.
    std::uint64_t entries_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t blockAt_ = 0;
    /// A block of the file read lies as Read says: it counts once its inode ends within the table.
    bool placed_ = false;
};

/// Reads the metadata that 7z reads of a version 4 image whose superblock lies whole in covered bytes in front of the
/// room, from the bytes that the pass holds or read on through the file: whether what it places (a metadata block, a
/// file's block or fragment) reaches into the room.
class SquashfsWalk
{
public:
    SquashfsWalk(const CarriedHeader& carried, vyr::ByteRange superblock)
        : carried_(carried), superblock_(superblock),
          blockSize_(vyr::LoadLe<std::uint32_t>(superblock, kBlockSizeField)),
          compression_(vyr::LoadLe<std::uint16_t>(superblock, kCompressionField))
    {}

    bool Reaches()
    {
        if (IndexReaches(kFragmentTableField, vyr::LoadLe<std::uint32_t>(superblock_, kFragmentCountField) *
                                                  std::uint64_t{kFragmentEntrySize}) ||
            IndexReaches(kIdTableField,
                         vyr::LoadLe<std::uint16_t>(superblock_, kIdCountField) * std::uint64_t{kIdSize}))
            return true;
        return failed_ || (!unopened_ && InodesReach());
    }

    /// The walk spent the checks' budget.
    bool Failed() const noexcept { return failed_; }

private:
    /// Whether bytes from `at`, `size` of them, of the image reach into the room.
    bool Past(std::uint64_t at, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(at, size);
        return !end || *end > carried_.toRoom;
    }

    /// The metadata block at `at`, decoded into `out`: none where it is compressed other than by zlib or xz, or does
    /// not decode, as its bytes are nothing that the walk reads, or where the checks' budget runs out (Failed);
    /// `reaches` where it lies in the room or cannot be read. `size` is what it takes of the table. A stored block is
    /// valid until the next read.
    std::optional<vyr::ByteRange> Block(std::uint64_t at, std::array<std::uint8_t, kMetadataSize>& out, bool& reaches,
                                        std::uint64_t& size)
    {
        size = kMetadataHeaderSize;
        const std::optional<vyr::ByteRange> fields = CoveredAt(carried_, at, kMetadataHeaderSize);
        reaches = !fields;
        if (reaches)
            return std::nullopt;
        const std::uint16_t header = vyr::LoadLe<std::uint16_t>(*fields);
        const std::size_t length = header & ~kMetadataStored;
        size += length;
        reaches = Past(at + kMetadataHeaderSize, length);
        if (reaches || length > kMetadataSize)
            return std::nullopt;
        if (!Spend(carried_, kMetadataBlockCost + kMetadataHeaderSize + length))
        {
            failed_ = true;
            return std::nullopt;
        }
        const std::optional<vyr::ByteRange> read = CoveredAt(carried_, at + kMetadataHeaderSize, length);
        reaches = !read;
        if (reaches)
            return std::nullopt;
        const vyr::ByteRange body = *read;
        if ((header & kMetadataStored) != 0)
            return body;
        std::size_t decoded = 0;
        if (!Decode(body, out, decoded))
            return std::nullopt;
        if (!Spend(carried_, decoded / kInflatedBytesPerCheck))
        {
            failed_ = true;
            return std::nullopt;
        }
        return vyr::ByteRange(out.data(), decoded);
    }

    /// Decodes a compressed metadata block by the image's compressor into `out`: zlib's, and xz's (which reads its
    /// stream's checks as 7z does); false for another, or bytes that do not decode.
    bool Decode(vyr::ByteRange body, std::array<std::uint8_t, kMetadataSize>& out, std::size_t& decoded) const
    {
        if (compression_ == kZlibCompression)
        {
            uLongf length = kMetadataSize;
            if (uncompress(out.data(), &length, body.data(), static_cast<uLong>(body.size())) != Z_OK)
                return false;
            decoded = length;
            return true;
        }
        if (compression_ != kXzCompression)
            return false;
        std::uint64_t memory = kXzMemoryLimit;
        std::size_t read = 0;
        return lzma_stream_buffer_decode(&memory, 0, nullptr, body.data(), &read, body.size(), out.data(), &decoded,
                                         out.size()) == LZMA_OK;
    }

    /// Whether the table whose index's offset lies at `field` of the superblock, of `size` bytes, places a block in
    /// the room, or, for the fragment table, a fragment.
    bool IndexReaches(std::size_t field, std::uint64_t size)
    {
        const std::uint64_t index = vyr::LoadLe<std::uint64_t>(superblock_, field);
        if (index == kNoTable || size == 0)
            return false;
        const std::uint64_t blocks = (size + kMetadataSize - 1) / kMetadataSize;
        if (Past(index, blocks * sizeof(std::uint64_t)))
            return true;
        std::array<std::uint8_t, kMetadataSize> out;
        for (std::uint64_t block = 0; block < blocks; ++block)
        {
            const std::optional<vyr::ByteRange> start =
                CoveredAt(carried_, index + block * sizeof(std::uint64_t), sizeof(std::uint64_t));
            if (!start)
                return true;
            const std::uint64_t at = vyr::LoadLe<std::uint64_t>(*start);
            // 7z opens no image whose fragment or id table has a block that starts past the file's end (measured on
            // mksquashfs's images with an index entry moved to the end of the file and past it, with bytes behind and
            // without): where a cabinet's data blocks split an image, its indexes read other bytes so.
            if (at >= carried_.fileSize - carried_.position)
            {
                unopened_ = true;
                return false;
            }
            bool reaches = false;
            std::uint64_t taken = 0;
            const auto decoded = Block(at, out, reaches, taken);
            if (reaches)
                return true;
            if (!decoded || field != kFragmentTableField)
                continue;
            for (std::size_t entry = 0; entry + kFragmentEntrySize <= decoded->size(); entry += kFragmentEntrySize)
            {
                const std::uint32_t length = vyr::LoadLe<std::uint32_t>(*decoded, entry + 8) & kDataSizeMask;
                if (length != 0 && Past(vyr::LoadLe<std::uint64_t>(*decoded, entry), length))
                    return true;
            }
        }
        return false;
    }

    /// Whether an inode of the table, decoded block by block from its start to the directories', places a file's block
    /// in the room (InodeWalk), where each of its blocks decodes. An inode of a type that 7z knows not counts, as the
    /// walk cannot tell where the next starts.
    bool InodesReach()
    {
        std::uint64_t at = vyr::LoadLe<std::uint64_t>(superblock_, kInodeTableField);
        const std::uint64_t end = vyr::LoadLe<std::uint64_t>(superblock_, kDirectoryTableField);
        if (at >= end)
            return false;
        InodeWalk inodes(vyr::LoadLe<std::uint32_t>(superblock_, kInodeCountField), blockSize_);
        const auto past = [this](std::uint64_t start, std::uint64_t length) { return Past(start, length); };
        bool placed = false;
        std::array<std::uint8_t, kMetadataSize> out;
        while (at < end)
        {
            bool reaches = false;
            std::uint64_t size = 0;
            const auto decoded = Block(at, out, reaches, size);
            if (reaches)
                return true;
            if (!decoded)
                return false;
            placed = placed || inodes.Read(*decoded, past);
            at += size;
        }
        return placed;
    }

    const CarriedHeader& carried_;
    const vyr::ByteRange superblock_;
    const std::uint64_t blockSize_;
    const std::uint16_t compression_;
    bool failed_ = false;
    /// A table's block lies where 7z cannot read it, so that it opens nothing of the image.
    bool unopened_ = false;
};

/// A superblock that lies whole in covered bytes in front of a room of a file that 7z does not recognise: 7z reads
/// the tables that the superblock places, the inodes' and the directories' (which hold the names) among them, and
/// the files' blocks and fragments that the inodes and the fragment table place, wherever they lie: within the bytes
/// used in an image that mksquashfs writes, the data in front of the tables, but behind them too where the inodes say
/// so. So an image counts where its bytes used or a table's start reach into the room: where the forger writes the
/// tables, he names what he likes (measured on mksquashfs's images, stored and compressed, whose data or tables the
/// room holds, behind 0 and 4 KiB of a part); and where an inode's blocks, a fragment or a block of the fragment
/// table or the ids' table reaches into it (SquashfsWalk; measured on images whose inodes, stored by -noI or
/// compressed by zlib or xz, or fragment table were changed to place a file's block or its fragment behind the image,
/// which 7z writes from there). Inodes compressed by LZMA, LZO or zstd the walk does not decode: those count only
/// where the table itself reaches the room. One whose bytes used, tables, blocks and fragments end in front of it holds
/// nothing of it, 7z writing nothing of the padding behind. A superblock of another major or byte order, which lays
/// its fields out otherwise, counts as in the room (DetectSquashfs).
template <bool BigEndian>
bool CarrySquashfs(const CarriedHeader& carried)
{
    if (carried.toRoom < kSuperblock4Size || carried.held.size() < kSuperblock4Size)
        return false;
    const vyr::ByteRange superblock = carried.held.first(kSuperblock4Size);
    const auto major = BigEndian ? vyr::LoadBe<std::uint16_t>(superblock, kSquashfsMajorField)
                                 : vyr::LoadLe<std::uint16_t>(superblock, kSquashfsMajorField);
    if (major < 1 || major > kSquashfsLatestMajor)
        return false;
    if (BigEndian || major < kSquashfsLatestMajor)
        return true;
    if (!TakesSuperblock4(superblock, carried.position))
        return false;
    if (vyr::LoadLe<std::uint64_t>(superblock, kBytesUsedField) > carried.toRoom)
        return true;
    if (std::any_of(std::begin(kTableFields), std::end(kTableFields), [&](std::size_t field) {
            const std::uint64_t start = vyr::LoadLe<std::uint64_t>(superblock, field);
            return start != kNoTable && start >= carried.toRoom;
        }))
        return true;
    SquashfsWalk walk(carried, superblock);
    return walk.Reaches() && !walk.Failed();
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Squashfs, kSquashfsLeMagic, DetectSquashfs<false>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<false>, UINT64_MAX, nullptr, UINT64_MAX, StreamSpan{}, false,
     true},
    {UncoveredArchive::Squashfs, kSquashfsBeMagic, DetectSquashfs<true>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<true>, UINT64_MAX, nullptr, UINT64_MAX, StreamSpan{}, false,
     true},
    {UncoveredArchive::Squashfs, kSquashfsLzmaLeMagic, DetectSquashfs<false>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<false>, UINT64_MAX, nullptr, UINT64_MAX, StreamSpan{}, false,
     true},
    {UncoveredArchive::Squashfs, kSquashfsLzmaBeMagic, DetectSquashfs<true>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<true>, UINT64_MAX, nullptr, UINT64_MAX, StreamSpan{}, false,
     true},
};

} // namespace

constinit const ArchiveKind kSquashfsKind = {
    "squashfs",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "the magic starting in the first 8 MiB of any file, the superblock within the file; in covered bytes in front of a "
    "room in the first 8 MiB, where the bytes used, a table, or a block or fragment that the inodes place reach into "
    "the room (CarrySquashfs)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
