#include "compound_file_binary_reader/compound_file_binary_processor.h"

#include <os/text.h>
#include <vyr/framework.h>
#include <vyr/text/code_point.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace filesystem_services::detail {
namespace {

// [MS-CFB] 2.6.1
constexpr std::size_t kNameFieldSize = 64;
constexpr std::size_t kNameLengthField = 0x40;
constexpr std::size_t kTypeField = 0x42;
constexpr std::size_t kLeftSiblingField = 0x44;
constexpr std::size_t kRightSiblingField = 0x48;
constexpr std::size_t kChildField = 0x4C;
constexpr std::size_t kClsidField = 0x50;
constexpr std::size_t kClsidSize = 16;
constexpr std::size_t kStateBitsField = 0x60;
constexpr std::size_t kTimesField = 0x64;
constexpr std::size_t kTimesSize = 16;
constexpr std::size_t kStartSectorField = 0x74;
constexpr std::size_t kSizeField = 0x78;
constexpr std::size_t kSizeHighField = 0x7C;
/// Version 4's. [MS-CFB] 2.6.3: the size is 64 bits in version 4, while writers of version 3 may leave any value in its
/// high 32 bits, which readers pass over.
constexpr std::uint32_t kVersion4SectorSize = 4096;
/// MAXREGSID: from here on an id names no entry.
constexpr std::uint32_t kFirstAbsentId = 0xFFFFFFFA;
constexpr std::uint32_t kRootId = 0;
/// NOSTREAM, which a free entry has for its siblings and its child.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::uint32_t kMiniSectorSize = 64;
/// The largest sector that writers use. A walk may return to a sector for each mini sector, so it reads no more of it.
constexpr std::uint32_t kMaxMiniReadSize = 4096;
/// Adjacent sectors are read together: enough to make system calls rare, little enough to stay in the CPU's cache.
constexpr std::uint64_t kMaxReadSize = 256 << 10;
/// Writers lay a stream out in runs of sectors, so the streams of a real file lie in a few thousand pieces. A hostile
/// file could make each mini sector a piece of its own, whose record would take a quarter of the file's size.
constexpr std::size_t kMaxStreamPieces = 1 << 20;

enum class ObjectType : std::uint8_t
{
    Unallocated = 0,
    Storage = 1,
    Stream = 2,
    Root = 5,
};

ObjectType GetType(vyr::ByteRange entry)
{
    return ObjectType{entry.at(kTypeField)};
}

/// In bytes, with the terminator.
std::size_t GetNameLength(vyr::ByteRange entry)
{
    const std::size_t length = vyr::LoadLe<std::uint16_t>(entry, kNameLengthField);
    if (length < sizeof(char16_t))
        throw std::length_error("directory entry name is shorter than its terminator");
    return length;
}

vyr::u16string_t GetName(vyr::ByteRange entry)
{
    const std::size_t units = std::min(GetNameLength(entry), kNameFieldSize) / sizeof(char16_t) - 1;
    vyr::u16string_t name;
    while (name.size() < units)
        name.push_back(vyr::TakeLe<std::uint16_t>(entry));
    return name;
}

/// [MS-CFB] 2.6.1: a name is one to 31 UTF-16 code units and a terminator, all of which its length counts, with none
/// of the characters that the format reserves, and a surrogate only in a pair. Readers part ways over any other: libgsf
/// and libmsi end a name at its first NUL, olefile and this reader where its length says; a length that is odd, too
/// short or too long is read in as many ways; unar takes a backslash as the end of a folder's name, even of "..", and
/// 7z shows an installer's encoded names with an exclamation mark in front. Nor do they agree on "." and "..": gsf and
/// olefile list the streams of such a storage under "../", unar writes them in "__Parent__", and 7z beside the storage,
/// over its siblings of the same names.
const char* FindNameFault(vyr::ByteRange entry)
{
    constexpr std::u16string_view kReservedCharacters = u"/\\:!";
    using vyr::text::utf16::kFirstHighSurrogate, vyr::text::utf16::kFirstLowSurrogate, vyr::text::utf16::kLastSurrogate;
    const std::size_t length = GetNameLength(entry);
    if (length % sizeof(char16_t) != 0 || length < 2 * sizeof(char16_t) || length > kNameFieldSize)
        return "its length is odd, leaves no character or exceeds the field";
    const vyr::u16string_t name = GetName(entry);
    if (vyr::LoadLe<std::uint16_t>(entry, name.size() * sizeof(char16_t)) != 0)
        return "no terminator stands where its length ends";
    const std::u16string_view units = name.view();
    if (units == u"." || units == u"..")
        return "readers take it for the storage that holds it or for the one above";
    for (std::size_t index = 0; index < units.size(); ++index)
    {
        const char16_t unit = units[index];
        if (unit == u'\0')
            return "it holds a NUL";
        if (kReservedCharacters.find(unit) != std::u16string_view::npos)
            return "it holds a character that the format reserves";
        // unar leaves out an entry whose name is no UTF-16, and 7z shows such a unit as another character.
        const bool leads = unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate;
        const bool trails = unit >= kFirstLowSurrogate && unit <= kLastSurrogate;
        const bool trailerFollows =
            index + 1 < units.size() && units[index + 1] >= kFirstLowSurrogate && units[index + 1] <= kLastSurrogate;
        if (trails || (leads && !trailerFollows))
            return "it holds a surrogate that has no partner";
        index += leads ? 1 : 0;
    }
    return nullptr;
}

/// [MS-CFB] 2.6.4 compares names as their simple uppercase forms, and olefile, which opens the first stream that
/// matches a name, as their lowercase forms; readers that write streams to a file system that ignores case lose one of
/// two such names. The lowercase form of the uppercase one is the same for every pair that either rule makes equal.
/// olefile folds the characters that pairs of surrogates encode too.
vyr::u16string_t FoldCase(std::u16string_view name)
{
    vyr::u16string_t folded;
    for (const char16_t* next = name.data(); next != name.data() + name.size();)
    {
        char32_t character = 0;
        next += vyr::text::utf16::decode_code_point(next, name.data() + name.size(), character);
        // olefile lowercases by the full mapping, which turns this one character into two (Unicode's
        // SpecialCasing.txt): an i and a combining dot above, which a name may also hold as they stand.
        constexpr char32_t kCapitalIWithDotAbove = 0x0130;
        constexpr std::u16string_view kLowercaseIWithDotAbove = u"i\u0307";
        if (character == kCapitalIWithDotAbove)
        {
            folded.append(kLowercaseIWithDotAbove);
            continue;
        }
        char16_t units[vyr::text::utf16::units_for_code_point(vyr::text::kMaxCodePoint)] = {};
        const std::size_t count =
            vyr::text::utf16::encode_code_point(os::ToSimpleLowercase(os::ToSimpleUppercase(character)), units);
        folded.append(std::u16string_view(units, count));
    }
    return folded;
}

/// Installers pack the names of their streams two characters to a code unit (U+3800 to U+47FF, or U+4800 to U+483F
/// for one), and mark the names of tables with U+4840. 7z shows every name so unpacked, the mark as "!" and a control
/// character as its number in brackets ("[5]"); unar unpacks a name that begins with a packed unit or the mark, and
/// shows the mark as "0". So a stream can stand under another's name for either, and they write one over the other.
enum class NameView
{
    SevenZip,
    Unar,
};

vyr::u16string_t ShowName(std::u16string_view name, NameView view)
{
    constexpr std::u16string_view kPacked = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
    constexpr char16_t kFirstPair = 0x3800;
    constexpr char16_t kFirstSingle = 0x4800;
    constexpr char16_t kTableMark = 0x4840;
    constexpr char16_t kFirstPrintable = 0x20;
    const auto isPacked = [&](char16_t unit) { return unit >= kFirstPair && unit <= kTableMark; };
    const bool unpacks = view == NameView::SevenZip || (!name.empty() && isPacked(name.front()));
    vyr::u16string_t shown;
    for (const char16_t unit : name)
    {
        const unsigned packed = unit - kFirstPair;
        if (unpacks && unit == kTableMark)
            shown.push_back(view == NameView::SevenZip ? u'!' : u'0');
        else if (unpacks && unit >= kFirstSingle && unit < kTableMark)
            shown.push_back(kPacked[unit - kFirstSingle]);
        else if (unpacks && isPacked(unit))
        {
            shown.push_back(kPacked[packed % kPacked.size()]);
            shown.push_back(kPacked[packed / kPacked.size() % kPacked.size()]);
        }
        else if (view == NameView::SevenZip && unit < kFirstPrintable)
        {
            shown.push_back(u'[');
            if (unit >= 10)
                shown.push_back(static_cast<char16_t>(u'0' + unit / 10));
            shown.push_back(static_cast<char16_t>(u'0' + unit % 10));
            shown.push_back(u']');
        }
        else
            shown.push_back(unit);
    }
    return shown;
}

/// The names of one storage's children as each rule compares them, which must all differ.
struct SiblingNames
{
    bool Add(std::u16string_view name)
    {
        return folded.insert(FoldCase(name)).second && sevenZip.insert(ShowName(name, NameView::SevenZip)).second &&
               unar.insert(ShowName(name, NameView::Unar)).second;
    }

    std::set<vyr::u16string_t> folded;
    std::set<vyr::u16string_t> sevenZip;
    std::set<vyr::u16string_t> unar;
};

} // namespace

vyr::result_t CompoundBinaryFormatProcessor::GetStorageEntry(std::uint32_t id, StorageEntry& storage)
{
    vyr::ByteRange entry;
    VYR_RETURN_IF_FAILED(tracer_, GetDirectoryEntry(id, entry), "Failed to get directory entry for id=" << id);
    const ObjectType type = GetType(entry);
    if (type != ObjectType::Storage && type != ObjectType::Root)
        VYR_RETURN(tracer_, vyr::errInvalidType, "Invalid storage type=" << type << " for id=" << id);
    if (type == ObjectType::Root)
    {
        miniStreamStart_ = vyr::LoadLe<std::uint32_t>(entry, kStartSectorField);
        // olefile reads the entries of as many mini sectors as the mini stream holds, but from no more mini FAT
        // sectors than the header counts: those beyond them it reads short, or not at all.
        const std::uint64_t miniSectors =
            (vyr::LoadLe<std::uint32_t>(entry, kSizeField) + kMiniSectorSize - 1) / kMiniSectorSize;
        if (miniSectors != 0 && !sectors_.GetGeometry().CountsMiniSector(miniSectors - 1))
            VYR_RETURN(tracer_, vyr::errOutOfRange,
                       "The header counts " << sectors_.GetGeometry().miniFatCount << " mini FAT sectors for "
                                            << miniSectors << " mini sectors");
    }

    storage = {entry.subspan(kClsidField, kClsidSize), {}};
    VYR_RETURN_IF_FAILED(tracer_, FillChildren(id, vyr::LoadLe<std::uint32_t>(entry, kChildField), storage),
                         "Failed to load children for id=" << id);
    return vyr::sOK;
}

vyr::result_t CompoundBinaryFormatProcessor::GetStreamEntry(std::uint32_t id, StreamEntry& stream)
{
    vyr::ByteRange entry;
    VYR_RETURN_IF_FAILED(tracer_, GetDirectoryEntry(id, entry), "Failed to load directory entry for id=" << id);
    if (GetType(entry) != ObjectType::Stream)
        VYR_RETURN(tracer_, vyr::errInvalidType, "Invalid entry type=" << GetType(entry) << " for id=" << id);
    // olefile reads a stream of the whole size, msitools one of its low 32 bits: a size that they read otherwise holds
    // other bytes for one of them. No stream of 4 GiB is signed, or read here.
    if (sectors_.GetGeometry().sectorSize == kVersion4SectorSize &&
        vyr::LoadLe<std::uint32_t>(entry, kSizeHighField) != 0)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "The stream of id=" << id << " is of 4 GiB or more");
    stream = {id, vyr::LoadLe<std::uint32_t>(entry, kStartSectorField), vyr::LoadLe<std::uint32_t>(entry, kSizeField)};
    return vyr::sOK;
}

void StreamLayout::Add(std::uint64_t offset, std::uint64_t size)
{
    if (!pieces.empty() && pieces.back().end == offset)
        pieces.back().end += size;
    else
        pieces.push_back({offset, offset + size});
}

void StreamLayout::Map(std::uint64_t begin, std::uint64_t end, vyr::vector_t<StreamSpan>& spans) const
{
    std::uint64_t position = 0;
    for (const StreamSpan& piece : pieces)
    {
        const std::uint64_t size = piece.end - piece.begin;
        const std::uint64_t first = std::clamp(begin, position, position + size);
        const std::uint64_t last = std::clamp(end, first, position + size);
        if (first != last)
            spans.push_back({piece.begin + (first - position), piece.begin + (last - position)});
        position += size;
    }
}

vyr::result_t CompoundBinaryFormatProcessor::ReadStream(const StreamEntry& stream, vyr::Bytes& content,
                                                        std::uint64_t limit, StreamLayout& layout)
{
    if (stream.size > limit)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "Data size (" << stream.size << ") exceeds limit (" << limit << ").");
    content.clear();
    return WalkStream(
        stream,
        [&content](std::uint64_t /*offset*/, vyr::ByteRange block) {
            content.append(block);
            return vyr::sOK;
        },
        layout);
}

vyr::result_t CompoundBinaryFormatProcessor::HashStream(const StreamEntry& stream, HashCalculatorHolder& holder,
                                                        StreamLayout& layout)
{
    return WalkStream(
        stream,
        [&](std::uint64_t offset, vyr::ByteRange block) {
            VYR_PASS_IF_FAILED(holder.HashNextBlock(block));
            if (sightings_)
                sightings_->See(offset, block);
            return vyr::sOK;
        },
        layout);
}

vyr::result_t CompoundBinaryFormatProcessor::HashEntryMetadata(std::uint32_t id, HashCalculatorHolder& holder)
{
    vyr::ByteRange entry;
    VYR_RETURN_IF_FAILED(tracer_, GetDirectoryEntry(id, entry), "Failed to get directory entry for id=" << id);
    const auto hash = [&](std::size_t field, std::size_t size) {
        return holder.HashNextBlock(entry.subspan(field, size));
    };
    const ObjectType type = GetType(entry);

    if (type != ObjectType::Root)
        VYR_RETURN_IF_FAILED(tracer_, hash(0, std::min(GetNameLength(entry) - sizeof(char16_t), kNameFieldSize)),
                             "Failed to hash name for id=" << id);
    if (type == ObjectType::Stream)
        VYR_RETURN_IF_FAILED(tracer_, hash(kSizeField, sizeof(std::uint32_t)), "Failed to hash size for id=" << id);
    else
        VYR_RETURN_IF_FAILED(tracer_, hash(kClsidField, kClsidSize), "Failed to hash clsid for id=" << id);
    VYR_RETURN_IF_FAILED(tracer_, hash(kStateBitsField, sizeof(std::uint32_t)));
    if (type != ObjectType::Root)
        VYR_RETURN_IF_FAILED(tracer_, hash(kTimesField, kTimesSize), "Failed to hash time for id=" << id);
    return vyr::sOK;
}

vyr::result_t CompoundBinaryFormatProcessor::GetDirectoryEntry(std::uint32_t id, vyr::ByteRange& entry)
{
    const CompoundFileGeometry& geometry = sectors_.GetGeometry();
    std::uint32_t sector = 0;
    VYR_RETURN_IF_FAILED(tracer_, sectors_.GetSectByIndex(id / geometry.DirPerSect(), geometry.dirStart, sector),
                         "Failed to get directory entry for id=" << id);
    vyr::ByteRange entries;
    VYR_RETURN_IF_FAILED(tracer_, sectors_.GetSector(sector, entries),
                         "Failed to get directory sector for id=" << id << ", sect=" << sector);
    entry = entries.subspan(std::size_t{id % geometry.DirPerSect()} * kDirectoryEntrySize, kDirectoryEntrySize);
    return vyr::sOK;
}

vyr::result_t CompoundBinaryFormatProcessor::FindTablesInUse(std::uint64_t from, vyr::vector_t<StreamSpan>& used)
{
    vyr::ByteRange root;
    VYR_RETURN_IF_FAILED(tracer_, GetDirectoryEntry(kRootId, root), "Failed to get the root's entry");
    const std::uint64_t miniSectors =
        (std::uint64_t{vyr::LoadLe<std::uint32_t>(root, kSizeField)} + kMiniSectorSize - 1) / kMiniSectorSize;
    VYR_RETURN_IF_FAILED(tracer_, sectors_.FindTablesInUse(from, miniSectors, used), "Failed to read the tables");
    const std::uint32_t perSector = sectors_.GetGeometry().DirPerSect();
    sectors_.ForEachSectorFrom(from, sectors_.GetGeometry().dirStart,
                               [&](std::uint64_t position, std::uint64_t offset, vyr::ByteRange sector) {
                                   for (std::uint32_t index = 0; index < perSector; ++index)
                                   {
                                       const std::size_t field = std::size_t{index} * kDirectoryEntrySize;
                                       AddEntryInUse(position * perSector + index, offset + field,
                                                     sector.subspan(field, kDirectoryEntrySize), used);
                                   }
                               });
    return vyr::sOK;
}

void CompoundBinaryFormatProcessor::AddEntryInUse(std::uint64_t id, std::uint64_t offset, vyr::ByteRange entry,
                                                  vyr::vector_t<StreamSpan>& used) const
{
    const auto add = [&](std::size_t field, std::size_t size) {
        if (size != 0)
            used.push_back({offset + field, offset + field + size});
    };
    const ObjectType type = GetType(entry);
    const bool inTree = id == kRootId || (id < kFirstAbsentId && parentIds_.contains(static_cast<std::uint32_t>(id)));
    if (inTree && (type == ObjectType::Storage || type == ObjectType::Stream || type == ObjectType::Root))
    {
        add(0, std::min<std::size_t>(vyr::LoadLe<std::uint16_t>(entry, kNameLengthField), kNameFieldSize));
        add(kNameLengthField, kClsidField - kNameLengthField);
        if (type != ObjectType::Stream)
            add(kClsidField, kClsidSize);
        add(kStateBitsField, kDirectoryEntrySize - kStateBitsField);
        return;
    }
    // A free entry as writers leave it: zeros, but the ids of its siblings and its child may say there are none.
    for (const std::size_t link : {kLeftSiblingField, kRightSiblingField, kChildField})
    {
        if (vyr::LoadLe<std::uint32_t>(entry, link) == kNoStream)
            add(link, sizeof(std::uint32_t));
    }
}

/// The tree of siblings may be as deep as it has entries, so it is walked without recursion.
vyr::result_t CompoundBinaryFormatProcessor::FillChildren(std::uint32_t parentId, std::uint32_t firstId,
                                                          StorageEntry& storage)
{
    std::unordered_set<std::uint32_t> visited;
    SiblingNames siblingNames;
    vyr::vector_t<std::uint32_t> pending{firstId};
    while (!pending.empty())
    {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        if (id >= kFirstAbsentId)
            continue;

        vyr::ByteRange entry;
        VYR_RETURN_IF_FAILED(tracer_, GetDirectoryEntry(id, entry), "Failed to get directory entry for id=" << id);
        // An unallocated entry has no place in a tree, but its siblings are walked all the same: left out, they could
        // hide a stream that a lookup by name would find in place of the one that was hashed.
        const ObjectType type = GetType(entry);
        if (type == ObjectType::Unallocated)
            VYR_TRACE_DEBUG(tracer_, "Invalid directory entry type for id=" << id);
        // [MS-CFB] 2.6.1 allows one root, the first entry. Other readers list another one as a storage, which can
        // stand under a stream's name in its place.
        if (type == ObjectType::Root)
            VYR_RETURN(tracer_, kMisreadTree, "A second root entry in the tree, id=" << id);
        // Nor does it allow other kinds, which unar extracts as files, with data that no signature covers.
        if (type != ObjectType::Unallocated && type != ObjectType::Storage && type != ObjectType::Stream)
            VYR_RETURN(tracer_, kMisreadTree, "An entry of an unknown kind in the tree, id=" << id);
        if (!visited.insert(id).second)
            VYR_RETURN(tracer_, vyr::errAlreadyExists, "Cyclic reference detected for id=" << id);
        if (parentIds_.try_emplace(id, parentId).first->second != parentId)
            VYR_RETURN(tracer_, vyr::errAlreadyExists, "Entry belongs to another storage, id=" << id);
        VYR_TRACE_DEBUG(tracer_, "Directory id=" << id << ", type=" << type);

        // A free entry may have no name at all.
        if (type != ObjectType::Unallocated)
        {
            if (const char* fault = FindNameFault(entry))
                VYR_RETURN(tracer_, kMisreadTree, "The name of id=" << id << " is malformed: " << fault);
            vyr::u16string_t name = GetName(entry);
            if (!siblingNames.Add(name.view()))
                VYR_RETURN(tracer_, kMisreadTree, "Failed to insert child for duplicate id=" << id);
            storage.children.emplace(std::move(name), CompoundFileBinaryElement{type == ObjectType::Storage, id});
        }
        pending.push_back(vyr::LoadLe<std::uint32_t>(entry, kRightSiblingField));
        pending.push_back(vyr::LoadLe<std::uint32_t>(entry, kLeftSiblingField));
    }
    return vyr::sOK;
}

/// Only its size ends a stream whose chain loops or is another's, so all streams together must fit in the file.
vyr::result_t CompoundBinaryFormatProcessor::CountStream(const StreamEntry& stream)
{
    if (countedStreams_.contains(stream.id))
        return vyr::sOK;
    const std::uint64_t fileSize = sectors_.GetGeometry().fileSize;
    if (stream.size > fileSize - countedSize_)
        VYR_RETURN(tracer_, vyr::errInvalidSize,
                   "Streams are larger than the file. StreamSize=" << stream.size << ", Others=" << countedSize_
                                                                   << ", FileSize=" << fileSize);
    countedStreams_.insert(stream.id);
    countedSize_ += stream.size;
    return vyr::sOK;
}

vyr::result_t CompoundBinaryFormatProcessor::WalkStream(const StreamEntry& stream, const AddBlock& addBlock,
                                                        StreamLayout& layout)
{
    const CompoundFileGeometry& geometry = sectors_.GetGeometry();
    // It has no sectors, and a file whose small streams are all empty has no mini stream.
    if (stream.size == 0)
        return vyr::sOK;
    VYR_PASS_IF_FAILED(CountStream(stream));
    if (stream.size < geometry.miniSectorCutoff)
        return WalkMiniStream(stream, addBlock, layout);

    std::uint64_t remaining = stream.size;
    std::uint32_t sector = stream.startSector;
    while (remaining != 0 && IsRegularSector(sector))
    {
        const std::uint32_t first = sector;
        const std::uint64_t offset = geometry.OffsetOf(first);
        VYR_TRACE_DEBUG(tracer_, "Handling sector=" << first);
        std::uint64_t runSize = 0;
        VYR_PASS_IF_FAILED(FindAdjacentSectors(remaining, sector, runSize));
        const auto size = static_cast<std::uint32_t>(std::min(remaining, runSize));
        VYR_RETURN_IF_FAILED(tracer_, sectors_.LoadFromSectors(first, 0, size, buffer_),
                             "Failed to load sector. Dir=" << first << ", Offset=" << offset);
        VYR_PASS_IF_FAILED(AddPiece(offset, size, layout));
        VYR_RETURN_IF_FAILED(tracer_, addBlock(offset, buffer_),
                             "Failed to add block to collector. Dir=" << first << ", Offset=" << offset
                                                                      << ", Size=" << size);
        remaining -= size;
    }
    if (remaining != 0)
        VYR_RETURN(tracer_, vyr::errInvalidSize,
                   "Stream not fully loaded. Size left=" << remaining << ", StreamStart=" << stream.startSector
                                                         << ", StreamSize=" << stream.size);
    return vyr::sOK;
}

vyr::result_t CompoundBinaryFormatProcessor::AddPiece(std::uint64_t offset, std::uint64_t size,
                                                      StreamLayout& layout) const
{
    layout.Add(offset, size);
    if (layout.pieces.size() > kMaxStreamPieces)
        VYR_RETURN(tracer_, vyr::errInvalidSize, "Streams lie in more than " << kMaxStreamPieces << " pieces");
    return vyr::sOK;
}

/// Measures the sectors from `sector` on that one read can fetch. Unless they hold all that is wanted, it leaves
/// `sector` at the one that follows them in the chain.
vyr::result_t CompoundBinaryFormatProcessor::FindAdjacentSectors(std::uint64_t wantedSize, std::uint32_t& sector,
                                                                 std::uint64_t& size)
{
    const std::uint32_t sectorSize = sectors_.GetGeometry().sectorSize;
    for (size = sectorSize;; size += sectorSize)
    {
        if (size >= wantedSize)
            return vyr::sOK;
        const std::uint32_t current = sector;
        VYR_RETURN_IF_FAILED(tracer_, sectors_.GetNextSect(current, sector),
                             "Failed to get next sector. Dir=" << current);
        if (sector != current + 1 || !IsRegularSector(sector) || size >= kMaxReadSize)
            return vyr::sOK;
    }
}

vyr::result_t CompoundBinaryFormatProcessor::WalkMiniStream(const StreamEntry& stream, const AddBlock& addBlock,
                                                            StreamLayout& layout)
{
    const CompoundFileGeometry& geometry = sectors_.GetGeometry();
    VYR_TRACE_DEBUG(tracer_, "Walking mini-stream for offset=" << stream.startSector << ", size=" << stream.size);
    if (!IsRegularSector(geometry.miniFatStart) || !IsRegularSector(miniStreamStart_))
        VYR_RETURN(tracer_, vyr::errOutOfRange, "Invalid mini-stream start offset: " << geometry.miniFatStart);

    const std::uint32_t miniPerSector = geometry.sectorSize / kMiniSectorSize;
    std::uint64_t remaining = stream.size;
    const std::uint32_t readSize = std::min(geometry.sectorSize, kMaxMiniReadSize);
    std::uint64_t loadedOffset = 0;
    for (std::uint32_t mini = stream.startSector; IsRegularSector(mini);)
    {
        VYR_TRACE_DEBUG(tracer_, "Handling sector=" << mini);
        // olefile reads such a stream short, or none of it.
        if (!geometry.CountsMiniSector(mini))
            VYR_RETURN(tracer_, vyr::errOutOfRange,
                       "The header counts " << geometry.miniFatCount << " mini FAT sectors, short of mini sector "
                                            << mini);
        const std::uint32_t index = mini / miniPerSector;
        std::uint32_t sector = 0;
        VYR_RETURN_IF_FAILED(tracer_, sectors_.GetSectByIndex(index, miniStreamStart_, sector),
                             "Failed to get mini-stream sector id. Sect=" << mini << ", Offset=" << index
                                                                          << ", Start=" << miniStreamStart_);

        const std::uint32_t position = mini % miniPerSector * kMiniSectorSize;
        const std::uint32_t readPosition = position - position % readSize;
        const std::uint64_t readOffset = geometry.OffsetOf(sector) + readPosition;
        if (std::exchange(loadedOffset, readOffset) != readOffset)
            VYR_RETURN_IF_FAILED(tracer_, sectors_.LoadFromSectors(sector, readPosition, readSize, buffer_),
                                 "Failed to load mini-stream sector. Sect=" << mini << ", Id=" << sector << ", Offset="
                                                                            << geometry.OffsetOf(sector));

        const std::uint64_t size = std::min<std::uint64_t>(remaining, kMiniSectorSize);
        VYR_PASS_IF_FAILED(AddPiece(geometry.OffsetOf(sector) + position, size, layout));
        VYR_RETURN_IF_FAILED(tracer_,
                             addBlock(geometry.OffsetOf(sector) + position,
                                      vyr::ByteRange(buffer_).subspan(position - readPosition, size)),
                             "Failed to add block for Sect=" << mini << ", Offset=" << position << ", Size=" << size);
        remaining -= size;
        if (remaining == 0)
            return vyr::sOK;
        VYR_PASS_IF_FAILED(GetNextMiniSect(mini, mini));
    }
    VYR_RETURN(tracer_, vyr::errInvalidSize,
               "Mini-stream not fully loaded. Size left=" << remaining << ", StreamStart=" << stream.startSector
                                                          << ", StreamSize=" << stream.size);
}

vyr::result_t CompoundBinaryFormatProcessor::GetNextMiniSect(std::uint32_t mini, std::uint32_t& next)
{
    const CompoundFileGeometry& geometry = sectors_.GetGeometry();
    const std::uint32_t index = mini / geometry.SectPerFat();
    std::uint32_t sector = 0;
    VYR_RETURN_IF_FAILED(tracer_, sectors_.GetSectByIndex(index, geometry.miniFatStart, sector),
                         "Failed to mini-fat sector, Sect=" << mini << ", Index=" << index
                                                            << ", Start=" << geometry.miniFatStart);
    vyr::ByteRange miniFat;
    VYR_RETURN_IF_FAILED(tracer_, sectors_.GetSector(sector, miniFat),
                         "Failed to get mini-fat sector. Sect=" << mini << ", miniFatSec=" << sector);
    next = GetTableEntry(miniFat, mini % geometry.SectPerFat());
    return vyr::sOK;
}

} // namespace filesystem_services::detail
