// NTFS: a boot sector whose parameter block 7z takes, of a volume whose clusters and master file table lie in the file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The boot sector: a jump at 0, the OEM name "NTFS    " at 3, the parameter block behind it (little-endian) and 55 AA
// at 510. 7z, told no type, finds the OEM name in the first 8 MiB of a file that it does not recognise, and told
// -tntfs in any file, and writes out the files of the volume's master file table.
constexpr std::uint8_t kNtfsOemName[] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
constexpr std::uint64_t kOemNameField = 3;
constexpr std::size_t kBootSectorSize = 512;
constexpr std::size_t kSectorSizeField = 11;
constexpr std::size_t kClusterField = 13;
constexpr std::size_t kMediaField = 21;
constexpr std::size_t kDriveFlagsField = 38;
constexpr std::size_t kSectorsField = 40;
constexpr std::size_t kMftClusterField = 48;
constexpr std::uint16_t kSectorSize = 512;
constexpr std::uint8_t kFixedDiskMedia = 0xF8;
constexpr std::uint8_t kDriveFlagsSet = 0x80;
/// The parameter block's fields that an NTFS volume leaves zero as FAT's remnants or as reserved bytes, which 7z wants
/// zero: reserved sectors, FATs, root entries and 16-bit sectors (14 to 20), sectors per FAT (22), 32-bit sectors
/// (32), the byte behind the drive number (37), the byte behind its flags (39) and the three bytes behind the sizes of
/// a file record (65) and of an index record (69).
struct ZeroField
{
    std::size_t offset;
    std::size_t size;
};
constexpr ZeroField kZeroFields[] = {{14, 7}, {22, 2}, {32, 4}, {37, 1}, {39, 1}, {65, 3}, {69, 3}};
/// A count of sectors per cluster above this one is the negative exponent of a power of two.
constexpr std::uint8_t kLargestPlainCluster = 0x80;
constexpr unsigned kByteValues = 256;

/// The bytes of a cluster, from the count of sectors per cluster as volumes of large clusters give it (0xF8 for 2^8
/// sectors); none where it is zero or does not fit in 64 bits.
constexpr std::optional<std::uint64_t> ClusterBytes(std::uint8_t sectors) noexcept
{
    if (sectors <= kLargestPlainCluster)
        return sectors == 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t{sectors} * kSectorSize);
    const unsigned shift = kByteValues - sectors;
    if (shift >= std::numeric_limits<std::uint64_t>::digits - 9)
        return std::nullopt;
    return std::uint64_t{kSectorSize} << shift;
}

/// Measured on mutations of every field of volumes that mkntfs made, of every sector and cluster size it makes, 7z
/// told no type and -tntfs alike: the jump (StartsWithBootJump), the OEM name, 512 bytes a sector in the header
/// whatever the volume's own sector size, the media byte of a fixed disk, the zero fields above, drive flags of 0 or
/// 0x80 and 55 AA; its count of sectors, in whole clusters, within the file; and a master file table that does not
/// start at the boot sector and starts within the file. The geometry, the hidden sectors, the drive number, the
/// mirror's cluster, the size of an index record, the serial number and the checksum count for nothing. Where the
/// clusters' size, the table's cluster and the size of a file record put the table's records 7z reads them from the
/// volume, and a forger writes them to match, so those count only as far as the table lies in the file.
bool TakesBootSector(vyr::ByteRange sector, std::uint64_t room) noexcept
{
    // 7z takes either jump, of any displacement.
    if (!StartsWithBootJump(sector) || vyr::LoadLe<std::uint16_t>(sector, kSectorSizeField) != kSectorSize ||
        sector[kMediaField] != kFixedDiskMedia ||
        (sector[kDriveFlagsField] != 0 && sector[kDriveFlagsField] != kDriveFlagsSet) ||
        sector.subspan(kBootSectorSignatureField, sizeof kBootSectorSignature) != vyr::ByteRange(kBootSectorSignature))
        return false;
    for (const ZeroField& field : kZeroFields)
    {
        for (std::size_t at = field.offset; at < field.offset + field.size; ++at)
        {
            if (sector[at] != 0)
                return false;
        }
    }
    const auto cluster = ClusterBytes(sector[kClusterField]);
    if (!cluster)
        return false;
    const std::uint64_t clusterSectors = *cluster / kSectorSize;
    const std::uint64_t clusters = vyr::LoadLe<std::uint64_t>(sector, kSectorsField) / clusterSectors;
    const std::uint64_t mftCluster = vyr::LoadLe<std::uint64_t>(sector, kMftClusterField);
    const bool tableInFile = mftCluster < room / *cluster || (mftCluster == room / *cluster && room % *cluster != 0);
    return mftCluster != 0 && clusters <= room / *cluster && tableInFile;
}

vyr::result_t DetectNtfs(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kOemNameField, read, sector);
    if (found != vyr::sOK)
        return found;
    const std::uint64_t start = probe.position - kOemNameField;
    return Found(TakesBootSector(sector, probe.fileSize - start));
}

// What 7z reads of a volume behind its boot sector: the master file table's first record, whose unnamed $DATA
// attribute's runs place the table, and each of the table's records up to that attribute's data size, each with its
// update sequence laid over the ends of its sectors; in each record its attributes, and the runs of every one that
// is not resident in the record, which place a file's data, a directory's index, an attribute list or a bitmap in the
// volume's clusters.
constexpr std::size_t kFileRecordSizeField = 64;
constexpr std::uint8_t kFileRecordMagic[] = {'F', 'I', 'L', 'E'};
constexpr std::size_t kUpdateSequenceField = 4;
constexpr std::size_t kUpdateCountField = 6;
constexpr std::size_t kFirstAttributeField = 20;
constexpr std::uint64_t kUpdateStride = 512;
constexpr std::uint32_t kEndOfAttributes = 0xFFFFFFFF;
constexpr std::uint32_t kDataAttribute = 0x80;
constexpr std::size_t kAttributeLengthField = 4;
constexpr std::size_t kNonResidentField = 8;
constexpr std::size_t kNameLengthField = 9;
constexpr std::size_t kRunsField = 32;
constexpr std::size_t kDataSizeField = 48;
constexpr std::size_t kNonResidentHeaderSize = 64;
/// A file record larger than this (a count of clusters per record whose product is so) the walk does not read: it
/// counts.
constexpr std::uint64_t kLargestFileRecord = 64 << 10;
/// The most records that the walk reads: more than the table of a volume within 7z's search holds.
constexpr std::uint64_t kMostRecords = std::uint64_t{1} << 20;

/// A run of clusters of an attribute's data: its first cluster in the volume, none for a sparse run, and its count.
struct Run
{
    std::optional<std::uint64_t> cluster;
    std::uint64_t count = 0;
};

/// The runs that a non-resident attribute's run list states, each cluster's place relative to the run's before; none
/// where the list runs past `bytes` or states a place that is not in 64 bits.
std::optional<vyr::vector_t<Run>> ReadRuns(vyr::ByteRange bytes)
{
    vyr::vector_t<Run> runs;
    std::int64_t cluster = 0;
    for (std::size_t at = 0;;)
    {
        if (at >= bytes.size())
            return std::nullopt;
        const std::uint8_t header = bytes[at++];
        if (header == 0)
            return runs;
        const std::size_t countSize = header & 0x0F;
        const std::size_t placeSize = header >> 4;
        if (countSize == 0 || countSize > sizeof(std::uint64_t) || placeSize > sizeof(std::uint64_t) ||
            at + countSize + placeSize > bytes.size())
            return std::nullopt;
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < countSize; ++i)
            count |= std::uint64_t{bytes[at + i]} << (8 * i);
        at += countSize;
        if (placeSize == 0)
        {
            runs.push_back({std::nullopt, count});
            continue;
        }
        std::uint64_t delta = 0;
        for (std::size_t i = 0; i < placeSize; ++i)
            delta |= std::uint64_t{bytes[at + i]} << (8 * i);
        if (placeSize < sizeof(std::uint64_t) && (bytes[at + placeSize - 1] & 0x80) != 0)
            delta |= ~std::uint64_t{0} << (8 * placeSize);
        at += placeSize;
        std::int64_t next = 0;
        if (__builtin_add_overflow(cluster, static_cast<std::int64_t>(delta), &next) || next < 0)
            return std::nullopt;
        cluster = next;
        runs.push_back({static_cast<std::uint64_t>(cluster), count});
    }
}

/// A walk over a volume whose boot sector lies whole in covered bytes in front of a room: whether 7z, reading it, reads
/// anything in the room. 7z reads every record of the table before it writes a file, and opens nothing where one of
/// them fails its checks, so a walk that reaches the room reads on over the covered records to the table's end, and a
/// failure there opens nothing; records in the room the forger writes to pass.
class NtfsCarry
{
public:
    explicit NtfsCarry(const CarriedHeader& carried)
        : carried_(carried), held_(CarriedBytes(carried)), fileEnd_(carried.fileSize - carried.position)
    {}

    bool Reaches()
    {
        cluster_ = *ClusterBytes(held_[kClusterField]);
        const std::uint8_t perRecord = held_[kFileRecordSizeField];
        const auto record = perRecord <= kLargestPlainCluster
                                ? vyr::CheckedMultiply(perRecord, cluster_)
                                : std::optional<std::uint64_t>(kByteValues - perRecord < 32
                                                                   ? std::uint64_t{1} << (kByteValues - perRecord)
                                                                   : UINT64_MAX);
        if (!record || *record < kUpdateStride || *record > kLargestFileRecord)
            return true;
        recordSize_ = *record;
        const auto table = vyr::CheckedMultiply(vyr::LoadLe<std::uint64_t>(held_, kMftClusterField), cluster_);
        if (!table)
            return true;
        // The table's first record places the rest of it; one whose $DATA the walk does not find counts.
        table_ = {{*table / cluster_, (recordSize_ + cluster_ - 1) / cluster_}};
        vyr::Bytes bytes;
        const Read first = Record(0, bytes);
        if (first != Read::Held)
            return first == Read::Room;
        auto data = TableData(bytes);
        if (!data)
            return true;
        table_ = std::move(data->first);
        const std::uint64_t records = data->second / recordSize_;
        if (records > kMostRecords)
            return true;
        bool reaches = false;
        for (std::uint64_t index = 0; index < records; ++index)
        {
            if (!Spend(carried_, recordSize_))
                return false;
            const Read read = Record(index, bytes);
            if (read == Read::Refused)
                return false;
            if (read == Read::Room)
            {
                reaches = true;
                continue;
            }
            const Read attributes = Attributes(bytes);
            if (attributes == Read::Refused)
                return false;
            reaches = reaches || attributes == Read::Room;
        }
        return reaches;
    }

private:
    /// What the walk makes of a record or its attributes: held in covered bytes, in the room (or past the covered
    /// bytes held), or failing a check with which 7z opens nothing.
    enum class Read : std::uint8_t
    {
        Held,
        Room,
        Refused,
    };

    /// Whether `size` bytes from `begin` of the volume run on into the room, or past the covered bytes that the pass
    /// holds.
    bool Past(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(begin, size);
        return !end || *end > held_.size();
    }

    /// The table's record of `index`, gathered from its runs, its update sequence laid over its sectors' ends where
    /// it has the record's magic. A table whose runs hold no such record counts as the room. 7z opens nothing where a
    /// record's update sequence lies past it, counts other than an entry for each sector and one, or does not match
    /// the ends of its sectors.
    Read Record(std::uint64_t index, vyr::Bytes& record)
    {
        record.resize(static_cast<std::size_t>(recordSize_));
        std::uint64_t offset = index * recordSize_;
        std::size_t filled = 0;
        for (const Run& run : table_)
        {
            const std::uint64_t runBytes = run.count * cluster_;
            if (offset >= runBytes)
            {
                offset -= runBytes;
                continue;
            }
            const std::uint64_t take = std::min<std::uint64_t>(runBytes - offset, recordSize_ - filled);
            if (!run.cluster)
                std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(filled), take, 0);
            else
            {
                const auto begin = vyr::CheckedAdd(*run.cluster * cluster_, offset);
                if (!begin || Past(*begin, take))
                    return Read::Room;
                std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(*begin), take,
                            record.begin() + static_cast<std::ptrdiff_t>(filled));
            }
            filled += static_cast<std::size_t>(take);
            offset = 0;
            if (filled == recordSize_)
                break;
        }
        if (filled != recordSize_)
            return Read::Room;
        if (!std::equal(std::begin(kFileRecordMagic), std::end(kFileRecordMagic), record.begin()))
            return Read::Held;
        const std::size_t sequence = vyr::LoadLe<std::uint16_t>(record, kUpdateSequenceField);
        const std::size_t count = vyr::LoadLe<std::uint16_t>(record, kUpdateCountField);
        // One entry for the number and one for each sector, as 7z wants.
        if (count != record.size() / kUpdateStride + 1 || sequence + 2 * count > record.size())
            return Read::Refused;
        for (std::size_t entry = 1; entry < count; ++entry)
        {
            const std::size_t end = entry * kUpdateStride;
            if (record[end - 2] != record[sequence] || record[end - 1] != record[sequence + 1])
                return Read::Refused;
            record[end - 2] = record[sequence + 2 * entry];
            record[end - 1] = record[sequence + 2 * entry + 1];
        }
        return Read::Held;
    }

    /// The attributes of a record, up to the end marker, each handed to `use` until it says other than Held. A record
    /// without the magic holds none; 7z opens nothing where one is of no length.
    template <class Use>
    static Read ForEachAttribute(vyr::ByteRange record, const Use& use)
    {
        if (!std::equal(std::begin(kFileRecordMagic), std::end(kFileRecordMagic), record.begin()))
            return Read::Held;
        for (std::size_t at = vyr::LoadLe<std::uint16_t>(record, kFirstAttributeField);
             at + kAttributeLengthField + sizeof(std::uint32_t) <= record.size();)
        {
            const std::uint32_t type = vyr::LoadLe<std::uint32_t>(record, at);
            const std::uint32_t length = vyr::LoadLe<std::uint32_t>(record, at + kAttributeLengthField);
            if (type == kEndOfAttributes)
                break;
            if (length == 0)
                return Read::Refused;
            if (length > record.size() - at)
                break;
            const Read read = use(type, record.subspan(at, length));
            if (read != Read::Held)
                return read;
            at += length;
        }
        return Read::Held;
    }

    /// The runs of the table's own unnamed $DATA attribute in its first record, and its data size.
    std::optional<std::pair<vyr::vector_t<Run>, std::uint64_t>> TableData(vyr::ByteRange record) const
    {
        std::optional<std::pair<vyr::vector_t<Run>, std::uint64_t>> data;
        ForEachAttribute(record, [&data](std::uint32_t type, vyr::ByteRange attribute) {
            if (type != kDataAttribute || attribute.size() < kNonResidentHeaderSize ||
                attribute[kNonResidentField] == 0 || attribute[kNameLengthField] != 0)
                return Read::Held;
            const std::size_t list = vyr::LoadLe<std::uint16_t>(attribute, kRunsField);
            auto runs = ReadRuns(attribute.subspan(std::min(list, attribute.size())));
            if (runs)
                data.emplace(std::move(*runs), vyr::LoadLe<std::uint64_t>(attribute, kDataSizeField));
            return Read::Room;
        });
        return data;
    }

    /// Whether a non-resident attribute of the record, whose runs 7z reads, reaches into the room; one whose runs
    /// the walk cannot read counts.
    Read Attributes(vyr::ByteRange record) const
    {
        return ForEachAttribute(record, [this](std::uint32_t, vyr::ByteRange attribute) {
            if (attribute.size() <= kNonResidentField || attribute[kNonResidentField] == 0)
                return Read::Held;
            const std::size_t list = vyr::LoadLe<std::uint16_t>(attribute, kRunsField);
            if (attribute.size() < kNonResidentHeaderSize || list >= attribute.size())
                return Read::Room;
            const auto runs = ReadRuns(attribute.subspan(list));
            if (!runs)
                return Read::Room;
            const bool reaches = std::any_of(runs->begin(), runs->end(), [this](const Run& run) {
                if (!run.cluster)
                    return false;
                const auto begin = vyr::CheckedMultiply(*run.cluster, cluster_);
                const auto size = vyr::CheckedMultiply(run.count, cluster_);
                const auto end = begin && size ? vyr::CheckedAdd(*begin, *size) : std::nullopt;
                return begin && *begin < fileEnd_ && (!end || *end > carried_.toRoom);
            });
            return reaches ? Read::Room : Read::Held;
        });
    }

    const CarriedHeader& carried_;
    const vyr::ByteRange held_;
    /// Where the file ends, from the volume's start.
    const std::uint64_t fileEnd_;
    std::uint64_t cluster_ = 0;
    std::uint64_t recordSize_ = 0;
    vyr::vector_t<Run> table_;
};

/// A boot sector that lies whole in covered bytes in front of a room, which 7z takes (TakesBootSector): 7z, plain and
/// -tntfs, reads the master file table that it places and every record of it, and writes each file's data from its
/// runs, so the volume reaches the room where the table runs on into it or lies further than the pass holds, or where
/// a run of an attribute that is not resident does, unless a record in covered bytes fails 7z's checks (measured on
/// volumes that mkntfs made and ntfscp filled: a record's update sequence, its place and count, an attribute of no
/// length, and so a file record's size that puts the records elsewhere; a record without the magic, one not in use and
/// an attribute's flags 7z passes over).
bool CarryNtfs(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    return held.size() >= kBootSectorSize && TakesBootSector(held, carried.fileSize - carried.position) &&
           NtfsCarry(carried).Reaches();
}

// The jump's three bytes lie in front of the OEM name: where they lie in the room, the forger writes them whatever the
// covered bytes behind hold.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ntfs, kNtfsOemName, DetectNtfs, kOemNameField, SevenZipSearchReach,
     HeaderBefore(kBootSectorSize - kOemNameField), kOemNameField, 0, CarryNtfs, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kNtfsKind = {
    "NTFS",
    "7z -tntfs; 7z in a file that it does not recognise",
    "the OEM name starting in the first 8 MiB of any file, the boot sector around it, 3 bytes in front, its jump in "
    "the room where the name lies in covered bytes behind it; in covered bytes in front of a room in the first 8 MiB, "
    "where the master file table, a record of it or a run of a non-resident attribute of one reaches into the room "
    "and every record in covered bytes passes 7z's checks (CarryNtfs)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
