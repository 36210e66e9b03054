// The squashfs carry reads an image's inode table a metadata block at a time: an inode, a link's target or a
// directory's index whose bytes lie across a block's end is read on in the next block, and a file's block that it
// places in the room counts.
#include "stream_readers.h"
#include "uncovered_room/uncovered_room.h"

#include <gtest/gtest.h>
#include <support/bytes.h>

#include <string>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

using test::Bytes;

constexpr std::size_t kSuperblockSize = 96;
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::uint16_t kStored = 0x8000;
/// Where the room starts in the part: behind the image, room enough in front of it for a block of covered bytes.
constexpr std::size_t kRoomAt = 16384;

void Put(Bytes& bytes, std::size_t at, std::initializer_list<std::uint32_t> words)
{
    for (const std::uint32_t word : words)
    {
        vyr::StoreLe<std::uint32_t>(bytes, at, word);
        at += sizeof word;
    }
}

/// The inodes of a link, an extended directory with one entry in its index, and a file of one block from `start`.
Bytes Inodes(std::uint32_t start)
{
    Bytes link(24 + 3, 0);
    link[0] = 3;
    Put(link, 16, {1, 3});
    std::copy_n("abc", 3, link.begin() + 24);
    Bytes directory(40 + 12 + 3, 0);
    directory[0] = 8;
    directory[32] = 1;
    Put(directory, 40, {0, 0, 2});
    std::copy_n("xyz", 3, directory.begin() + 52);
    Bytes file(32 + 4, 0);
    file[0] = 2;
    Put(file, 16, {start, 0xFFFFFFFF, 0, kBlockSize, kBlockSize});
    Bytes inodes = link;
    inodes.insert(inodes.end(), directory.begin(), directory.end());
    inodes.insert(inodes.end(), file.begin(), file.end());
    return inodes;
}

/// A version 4 image whose inode table, stored as mksquashfs -noI writes it, holds the first `split` bytes of
/// `inodes` in its first metadata block and the rest in a second; its tables but the inodes' and the ids' left out.
/// The part holds it, then zeros up to the room.
Bytes Part(const Bytes& inodes, std::size_t split)
{
    Bytes part(kSuperblockSize, 0);
    std::copy_n("hsqs", 4, part.begin());
    Put(part, 4, {3, 0, kBlockSize, 0});
    Put(part, 20, {1 | (12 << 16), 0, 4});
    for (const std::size_t field : {56, 80, 88})
        vyr::StoreLe<std::uint64_t>(part, field, UINT64_MAX);
    vyr::StoreLe<std::uint64_t>(part, 64, kSuperblockSize);
    for (const auto& [from, to] : {std::pair{std::size_t{0}, split}, std::pair{split, inodes.size()}})
    {
        const std::size_t at = part.size();
        part.resize(at + 2 + (to - from));
        vyr::StoreLe<std::uint16_t>(part, at, static_cast<std::uint16_t>(kStored | (to - from)));
        std::copy(inodes.begin() + static_cast<std::ptrdiff_t>(from), inodes.begin() + static_cast<std::ptrdiff_t>(to),
                  part.begin() + static_cast<std::ptrdiff_t>(at + 2));
    }
    // The directories' table starts behind the inodes', where the ids' table lies too; the image ends behind it.
    vyr::StoreLe<std::uint64_t>(part, 72, part.size());
    vyr::StoreLe<std::uint64_t>(part, 48, part.size());
    vyr::StoreLe<std::uint64_t>(part, 40, part.size() + 8);
    part.resize(kRoomAt + kBlockSize, 0);
    return part;
}

UncoveredArchive Find(const Bytes& part)
{
    UncoveredRoom room;
    room.AddRange(kRoomAt, part.size() - kRoomAt);
    room.AddFilePart(0, part.size());
    filesystem_services::detail::MemoryStreamReader reader(part);
    UncoveredFinding finding;
    EXPECT_EQ(room.Find(reader, false, finding), vyr::sOK);
    return finding.archive;
}

TEST(SquashfsCarry, ReadsInodesAcrossTheEndOfAMetadataBlock)
{
    const Bytes intoRoom = Inodes(kRoomAt);
    const Bytes covered = Inodes(4096);
    for (std::size_t split = 0; split <= intoRoom.size(); ++split)
    {
        EXPECT_EQ(Find(Part(intoRoom, split)), UncoveredArchive::Squashfs) << "split at " << split;
        EXPECT_EQ(Find(Part(covered, split)), UncoveredArchive::None) << "split at " << split;
    }
    // A table that ends within the file's inode places nothing.
    Bytes cut = intoRoom;
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Find(Part(cut, 20)), UncoveredArchive::None);
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
