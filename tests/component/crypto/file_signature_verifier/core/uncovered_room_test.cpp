// The guard's readers: each archive kind is found in uncovered room, and nothing in real signatures, timestamps, tags.
#include "stream_readers.h"
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/covered_sightings.h"
#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/kinds/tar.h"
#include "uncovered_room/kinds/tar_checksum_search.h"
#include "uncovered_room/uncovered_room.h"

#include <gtest/gtest.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <support/bytes.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <iomanip>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <tuple>

#include <zlib.h>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

using test::Bytes;

Bytes Fixture(std::string_view name)
{
    return test::ReadFile(test::SourcePath("tests/component/crypto/file_signature_verifier/").append(name));
}

Bytes Archive(std::string_view name)
{
    return Fixture(std::string("core/fixtures/").append(name));
}

/// The archive with `before` bytes of filler in front of it and `after` behind it.
Bytes Embed(std::size_t before, const Bytes& archive, std::size_t after)
{
    Bytes file(before, 0xA5);
    file.insert(file.end(), archive.begin(), archive.end());
    file.resize(file.size() + after, 0x5A);
    return file;
}

/// The certificate table of a PE image, as its data directory gives it.
StreamSpan CertificateTable(const Bytes& image)
{
    const auto optionalHeader = vyr::LoadLe<std::uint32_t>(image, 0x3C) + 24;
    const bool plus = vyr::LoadLe<std::uint16_t>(image, optionalHeader) == 0x20B;
    const std::size_t entry = optionalHeader + (plus ? 112 : 96) + 4 * 8;
    const auto offset = vyr::LoadLe<std::uint32_t>(image, entry);
    return {offset, offset + vyr::LoadLe<std::uint32_t>(image, entry + 4)};
}

/// The signature of a cabinet, as its locator gives it.
StreamSpan CabinetSignature(const Bytes& cabinet)
{
    const auto offset = vyr::LoadLe<std::uint32_t>(cabinet, 44);
    return {offset, offset + vyr::LoadLe<std::uint32_t>(cabinet, 48)};
}

struct RoomCase
{
    std::string name;
    Bytes file;
    std::vector<StreamSpan> ranges;
    UncoveredArchive expected;
    /// The file is one that 7z, told no type, does not recognise, as a file that is only a signature is.
    bool unrecognised = false;
    /// The kinds that 7z opens the file as, as its processor declares them (UncoveredRoom::OpensAs).
    std::vector<UncoveredArchive> opensAs = {};
};

/// Hands the file's bytes that the ranges of room leave covered to the sightings, in order, as hashing reads them, in
/// windows of every odd size up to 61 bytes and then 4 KiB and one, so that runs join at each offset of a signature
/// somewhere in the file.
void SeeCovered(CoveredSightings& sightings, const Bytes& file, std::vector<StreamSpan> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](StreamSpan a, StreamSpan b) { return a.begin < b.begin; });
    ranges.push_back({file.size(), file.size()});
    std::uint64_t position = 0;
    std::uint64_t window = 1;
    for (const StreamSpan& range : ranges)
    {
        while (position < std::min<std::uint64_t>(range.begin, file.size()))
        {
            const std::uint64_t size = std::min(window, range.begin - position);
            sightings.See(position, vyr::ByteRange(file.data() + position, static_cast<std::size_t>(size)));
            position += size;
            window = window == 4097 ? 1 : window == 61 ? 4097 : window + 2;
        }
        position = std::max(position, range.end);
    }
}

/// What the search finds in the file's room, and with the sightings of its covered bytes too (SeeCovered): they may
/// spare the pass over covered bytes reading a stretch, never change what it finds.
UncoveredFinding FindAsHashed(UncoveredRoom& uncovered, const Bytes& file, const std::vector<StreamSpan>& ranges,
                              const std::string& name)
{
    filesystem_services::detail::MemoryStreamReader reader(file);
    UncoveredFinding finding;
    EXPECT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << name;
    uncovered.Sightings().Clear();
    SeeCovered(uncovered.Sightings(), file, ranges);
    UncoveredFinding seen;
    EXPECT_EQ(uncovered.Find(reader, false, seen), vyr::sOK) << name;
    EXPECT_EQ(seen.archive, finding.archive) << name << ", with the sightings of its covered bytes";
    EXPECT_EQ(seen.offset, finding.offset) << name << ", with the sightings of its covered bytes";
    uncovered.Sightings().Clear();
    return finding;
}

/// `asFileParts`: each range is also a part that readers write out as a file of its own.
UncoveredFinding Find(const RoomCase& room, bool asFileParts = false)
{
    UncoveredRoom uncovered;
    for (const StreamSpan& range : room.ranges)
    {
        uncovered.AddRange(range.begin, range.end - range.begin);
        if (asFileParts)
            uncovered.AddFilePart(range.begin, range.end - range.begin);
    }
    if (room.unrecognised)
        uncovered.AddFilePart(0, room.file.size());
    for (const UncoveredArchive archive : room.opensAs)
        uncovered.OpensAs(archive);
    return FindAsHashed(uncovered, room.file, room.ranges, room.name);
}

Bytes Changed(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes.at(offset) = value;
    return bytes;
}

/// The bytes with `text` written over them at `offset`.
Bytes Spelled(Bytes bytes, std::size_t offset, std::string_view text)
{
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

/// The file as a self-extracting executable begins.
Bytes Executable(Bytes file)
{
    file.at(0) = 'M';
    file.at(1) = 'Z';
    return file;
}

Bytes ChangedLe32(Bytes bytes, std::size_t offset, std::uint32_t value)
{
    vyr::StoreLe<std::uint32_t>(bytes, offset, value);
    return bytes;
}

Bytes Zeroed(Bytes bytes, std::size_t offset, std::size_t size)
{
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, 0);
    return bytes;
}

/// The LHA archive with its first header of level 0 or 1 given `text` at `offset` and its checksum made anew.
Bytes SpelledLha(const Bytes& lha, std::size_t offset, std::string_view text)
{
    Bytes changed = Spelled(lha, offset, text);
    changed.at(1) =
        static_cast<std::uint8_t>(std::accumulate(changed.begin() + 2, changed.begin() + 2 + changed[0], 0U));
    return changed;
}

/// The tar archive with its first header's bytes from `offset` changed to `value` and its checksum made anew, summing
/// the bytes as signed or as unsigned characters.
Bytes ChangedTar(Bytes tar, std::size_t offset, std::string_view value, bool signedSum = false)
{
    std::copy(value.begin(), value.end(), tar.begin() + static_cast<std::ptrdiff_t>(offset));
    std::fill_n(tar.begin() + 148, 8, ' ');
    int sum = 0;
    for (std::size_t i = 0; i < 512; ++i)
        sum += signedSum ? static_cast<int>(static_cast<std::int8_t>(tar[i])) : tar[i];
    const std::string field = (std::ostringstream() << std::oct << std::setw(6) << std::setfill('0') << sum).str();
    std::copy(field.begin(), field.end(), tar.begin() + 148);
    tar[154] = 0;
    return tar;
}

/// An ARC archive of one stored file, as its header lays it out: the marker, the method, a name of 13 bytes, the
/// packed size, a date, a time and a CRC-16 (unar checks none), the original size, the data and the end marker.
Bytes Arc(std::uint8_t method = 2, std::string_view name = "PAYLOAD.TXT")
{
    const std::string_view data = "payload\n";
    const std::size_t header = method == 1 ? 25 : 29;
    Bytes arc(header + data.size() + 2, 0);
    arc[0] = 0x1A;
    arc[1] = method;
    std::copy(name.begin(), name.end(), arc.begin() + 2);
    vyr::StoreLe<std::uint32_t>(arc, 15, static_cast<std::uint32_t>(data.size()));
    if (method != 1)
        vyr::StoreLe<std::uint32_t>(arc, 25, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), arc.begin() + static_cast<std::ptrdiff_t>(header));
    arc[header + data.size()] = 0x1A;
    return arc;
}

/// A cpio archive of one file in the "new" ASCII header or in the binary one, little-endian: the header, the name
/// with its NUL and the data, each padded as GNU cpio pads them.
Bytes Cpio(bool binary)
{
    const std::string_view name("payload.txt\0", 12);
    const std::string_view data = "payload\n";
    Bytes cpio;
    if (binary)
    {
        cpio.resize(26);
        const std::uint16_t fields[13] = {070707, 0, 1, 0100644, 0, 0, 1, 0, 0, 0, 12, 0, 8};
        for (std::size_t field = 0; field < 13; ++field)
            vyr::StoreLe<std::uint16_t>(cpio, 2 * field, fields[field]);
        cpio.insert(cpio.end(), name.begin(), name.end());
    }
    else
    {
        std::ostringstream header;
        header << "070701" << std::hex << std::setfill('0');
        for (const unsigned field : {1U, 0100644U, 0U, 0U, 1U, 0U, 8U, 0U, 0U, 0U, 0U, 12U, 0U})
            header << std::setw(8) << field;
        const std::string text = header.str();
        cpio.assign(text.begin(), text.end());
        cpio.insert(cpio.end(), name.begin(), name.end());
        cpio.resize((cpio.size() + 3) / 4 * 4, 0);
    }
    cpio.insert(cpio.end(), data.begin(), data.end());
    return cpio;
}

Bytes Truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

/// A binary cpio archive of one member under `name`, its size counting whatever the name holds, of `mode` and `data`.
Bytes BinaryCpio(std::string_view name, std::uint16_t mode = 0100644, std::string_view data = "payload\n")
{
    Bytes cpio(26);
    const std::uint16_t fields[13] = {070707,
                                      0,
                                      1,
                                      mode,
                                      0,
                                      0,
                                      1,
                                      0,
                                      0,
                                      0,
                                      static_cast<std::uint16_t>(name.size()),
                                      0,
                                      static_cast<std::uint16_t>(data.size())};
    for (std::size_t field = 0; field < 13; ++field)
        vyr::StoreLe<std::uint16_t>(cpio, 2 * field, fields[field]);
    cpio.insert(cpio.end(), name.begin(), name.end());
    cpio.resize((cpio.size() + 1) / 2 * 2, 0);
    cpio.insert(cpio.end(), data.begin(), data.end());
    cpio.resize((cpio.size() + 1) / 2 * 2, 0);
    return cpio;
}

/// A binary cpio archive's trailer.
Bytes BinaryCpioTrailer()
{
    return BinaryCpio(std::string_view("TRAILER!!!\0", 11), 0, "");
}

std::string ToString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

/// Bytes as a signer writes them around a time: a certificate's validity, from notBefore to notAfter, and the name
/// behind it, whose text spells a cpio magic.
Bytes SpelledTimes(std::string_view notBefore)
{
    std::string text = "\x30\x1e\x17\x0d";
    text += notBefore;
    text += "\x17\x0d"
            "400101000000Z"
            "\x30\x25\x31\x23\x30\x21\x06\x03\x55\x04\x03\x0c\x1a"
            "Example Time Stamping Unit";
    return Bytes(text.begin(), text.end());
}

TEST(UncoveredRoom, FindsEachArchiveKindThatAReaderOpens)
{
    const Bytes zip = Archive("payload.zip");
    const Bytes cabinet = Archive("payload.cab");
    const Bytes sevenZip = Archive("payload.7z");
    const Bytes iso = Archive("payload.iso");
    const Bytes zip64 = Archive("payload64.zip");
    const Bytes lha = Archive("payload.lzh");
    const Bytes rar4 = Archive("payload.rar");
    const Bytes rar5 = Archive("payload.rar5");
    const Bytes tar = Archive("payload.tar");
    const Bytes v7 = ChangedTar(tar, 257, std::string(8, '\0'));
    // A checksum with a tab in front of its digits, which GNU tar reads and 7z does not, behind a block that is not a
    // header, which GNU tar passes over from the start of a file, and behind a block of zeros too, which ends it.
    Bytes tabbed = tar;
    std::copy_backward(tabbed.begin() + 148, tabbed.begin() + 154, tabbed.begin() + 155);
    tabbed[148] = '\t';
    tabbed[155] = 0;
    Bytes behindABlock(512, 0x55);
    behindABlock.insert(behindABlock.end(), tabbed.begin(), tabbed.end());
    Bytes behindZeros(512, 0x55);
    behindZeros.resize(1024);
    behindZeros.insert(behindZeros.end(), tabbed.begin(), tabbed.end());
    // Members that no reader writes anything of (a file named by a slash alone, a folder without a name), behind which
    // each reads on: zeros there end the archive, a header does not.
    const Bytes slashAlone = ChangedTar(tar, 0, std::string(12, '\0').replace(0, 1, "/"));
    const Bytes nameless = ChangedTar(ChangedTar(tar, 0, std::string(12, '\0')), 156, "5");
    Bytes slashThenMember(slashAlone.begin(), slashAlone.begin() + 1024);
    slashThenMember.insert(slashThenMember.end(), tar.begin(), tar.end());
    Bytes namelessThenMember(nameless.begin(), nameless.begin() + 512);
    namelessThenMember.insert(namelessThenMember.end(), tar.begin(), tar.end());
    const Bytes diskImage = Archive("payload.dmg");
    const Bytes lha1 = Archive("payload1.lzh");
    const Bytes lha2 = Archive("payload2.lzh");
    const Bytes lha3 = Archive("payload3.lzh");
    const Bytes headless4 = Archive("headless.rar");
    const Bytes headless5 = Archive("headless.rar5");
    const Bytes arj = Archive("payload.arj");
    // Where bsdtar looks for RAR in a self-extracting executable: every 16th byte from 64 KiB on.
    const std::size_t sfx = 0x10000;
    // A RAR 5 main header that states more bytes than a check reads.
    Bytes largeRar5(rar5.begin(), rar5.begin() + 8);
    for (const std::uint8_t byte : {0, 0, 0, 0, 0x80, 0x40, 1})
        largeRar5.push_back(byte);
    largeRar5.resize(largeRar5.size() + 0x2000);
    const std::size_t endRecord = zip.size() - 22;
    const std::size_t zip64EndRecord = zip64.size() - 22;
    const std::size_t localHeaderEnd = 30 + 11;
    // The directory, behind the entry's local record: a room from there leaves the record whole in covered bytes in
    // front of it, where 7z -tzip reads it to its data's end and no further.
    const std::size_t directory = vyr::LoadLe<std::uint32_t>(zip, endRecord + 16);
    // An end record this far from the end lies just in Python's window; one beyond every reader's window.
    const std::size_t far = 0x10000;
    const std::size_t beyondEveryWindow = 74192;
    const std::size_t trailer = diskImage.size() - 512;
    // What puts the file's size 463 bytes past a multiple of 8192, where unzip looks furthest.
    const std::size_t unzipFront = 8192 * 10 + 463 - zip.size() - (74191 - 22);

    const std::vector<RoomCase> cases = {
        {"a zip at the end", Embed(4096, zip, 0), {{4096, 4096 + zip.size()}}, UncoveredArchive::ZipEndRecord},
        {"a zip with Zip64 records", Embed(4096, zip64, 0), {{4096, 4353}}, UncoveredArchive::ZipEndRecord},
        // Python's zipfile takes the Zip64 record in front of the locator whatever the end record says.
        {"a Zip64 end record that the end record does not ask for",
         Embed(4096, ChangedLe32(ChangedLe32(zip64, zip64EndRecord + 12, 0x1234), zip64EndRecord + 16, 0x5678), 0),
         {{4096, 4096 + zip64.size()}},
         UncoveredArchive::ZipEndRecord},
        {"an end record whose directory is covered",
         Embed(4096, zip, 0),
         {{4096 + endRecord, 4096 + zip.size()}},
         UncoveredArchive::ZipEndRecord},
        // The end record as far from the end as Python's zipfile, Java and unzip (in a file whose size is 463 past a
        // multiple of 8192) look, with its directory in the room only where the record says.
        {"an end record 65,558 bytes from the end",
         Embed(0, zip, far),
         {{zip.size() - 100, zip.size()}},
         UncoveredArchive::ZipEndRecord},
        {"an end record 65,636 bytes from the end",
         Embed(0, zip, 65636 - 22),
         {{zip.size() - 100, zip.size()}},
         UncoveredArchive::ZipEndRecord},
        {"an end record 74,191 bytes from the end",
         Embed(unzipFront, zip, 74191 - 22),
         {{unzipFront + 30, unzipFront + zip.size()}},
         UncoveredArchive::ZipEndRecord},
        {"a zip too far from the end",
         Embed(4096, zip, beyondEveryWindow - 22),
         {{4096 + directory, 4096 + zip.size()}},
         UncoveredArchive::None},
        {"an end record whose directory is elsewhere",
         Embed(4096, Changed(zip, endRecord + 12, 0x20), 0),
         {{4096 + directory, 4096 + zip.size()}},
         UncoveredArchive::None},
        {"a covered end record", Embed(4096, zip, 0), {{4096 + 4, 4096 + endRecord}}, UncoveredArchive::None},
        // unzip -l, Python's namelist and jar tf list the entry by the directory alone, and jar xf makes its file.
        {"an end record whose entry has no local header",
         Embed(4096, Changed(zip, 0, 'Q'), 0),
         {{4096, 4096 + zip.size()}},
         UncoveredArchive::ZipEndRecord},
        // 7z with -tzip takes a local header anywhere, in any format, and lists its entry.
        {"a local header", Embed(4096, zip, far), {{4096, 4096 + 40}}, UncoveredArchive::ZipLocalHeader},
        {"a local header whose data runs past the file",
         Bytes(zip.begin(), zip.begin() + localHeaderEnd + 5),
         {{0, 40}},
         UncoveredArchive::ZipLocalHeader},
        {"a local header with an empty name, wrong sizes and CRC",
         Changed(ChangedLe32(ChangedLe32(Changed(zip, 26, 0), 14, 0x1234), 18, 0xFFFF), 22, 3),
         {{0, 40}},
         UncoveredArchive::ZipLocalHeader},
        {"a local header whose name runs past the file",
         Bytes(zip.begin(), zip.begin() + localHeaderEnd - 1),
         {{0, 40}},
         UncoveredArchive::None},
        // unar takes one at the start of a file, or where its walk of the local headers from there comes to it, whose
        // extra field runs past the file, and writes the entry empty; 7z, further into a file, wants it whole.
        {"a local header at the start of a file whose extra field runs past the file",
         Changed(Bytes(zip.begin(), zip.begin() + localHeaderEnd + 20), 28, 21),
         {{0, 40}},
         UncoveredArchive::ZipLocalHeader},
        {"a local header further into a file whose extra field runs past the file",
         Embed(4096, Changed(Bytes(zip.begin(), zip.begin() + localHeaderEnd + 20), 28, 21), 0),
         {{4096, 4096 + 40}},
         UncoveredArchive::None},
        {"a cabinet", Embed(4096, cabinet, 100), {{4096, 4100}}, UncoveredArchive::Cabinet},
        // cabextract reads these three: it takes the files that follow the folders, wherever the header says they lie.
        {"a cabinet with a reserved field set",
         Embed(4096, Changed(cabinet, 12, 1), 100),
         {{4096, 4100}},
         UncoveredArchive::Cabinet},
        {"a cabinet of another version",
         Embed(4096, Changed(cabinet, 25, 2), 100),
         {{4096, 4100}},
         UncoveredArchive::Cabinet},
        {"a cabinet whose file list offset lies in its header",
         Embed(4096, ChangedLe32(cabinet, 16, 20), 100),
         {{4096, 4100}},
         UncoveredArchive::Cabinet},
        {"a cabinet whose files lie behind its end",
         Embed(4096, ChangedLe32(cabinet, 8, 44), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"a cabinet whose files lie past the file",
         Embed(4096, Bytes(cabinet.begin(), cabinet.begin() + 59), 0),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"a cabinet with no file", Embed(4096, Changed(cabinet, 28, 0), 100), {{4096, 4100}}, UncoveredArchive::None},
        {"a 7z archive", Embed(4096, sevenZip, 100), {{4096, 4102}}, UncoveredArchive::SevenZip},
        // 7z recovers it and looks for its header from the end.
        {"a 7z archive whose start header and its CRC are zeros",
         Embed(4096, Zeroed(sevenZip, 8, 24), 0),
         {{4096, 4102}},
         UncoveredArchive::SevenZip},
        {"a 7z archive whose start header is changed",
         Embed(4096, Changed(sevenZip, 20, 1), 100),
         {{4096, 4102}},
         UncoveredArchive::None},
        {"a 7z archive whose start header is zeros but not its CRC",
         Embed(4096, Zeroed(sevenZip, 12, 20), 0),
         {{4096, 4102}},
         UncoveredArchive::None},
        {"an LHA archive in an executable", Executable(Embed(4096, lha, 100)), {{4096, 4100}}, UncoveredArchive::Lha},
        // lhasa and 7z look in any file.
        {"an LHA archive in another file", Embed(4096, lha, 100), {{4096, 4100}}, UncoveredArchive::Lha},
        {"an LHA archive whose checksum is wrong",
         Executable(Embed(4096, Changed(lha, 1, lha[1] ^ 1), 100)),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"an LHA archive whose data runs past the file",
         Embed(4096, Bytes(lha.begin(), lha.end() - 10), 0),
         {{4096, 4100}},
         UncoveredArchive::Lha},
        {"an LHA header of level 1", Embed(4096, lha1, 100), {{4096, 4100}}, UncoveredArchive::Lha},
        // Readers take no extended header of fewer bytes than its type and the next one's size.
        {"an LHA header of level 1 whose extended header is of 2 bytes",
         Embed(4096, SpelledLha(lha1, lha1[0], std::string_view("\2\0", 2)), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        // Each reader opens the method ids it knows, and reads on behind a member that it does not unpack.
        {"an LHA header of an id that lhasa alone opens",
         Embed(4096, SpelledLha(lha, 2, "-pm3-"), 100),
         {{4096, 4100}},
         UncoveredArchive::Lha},
        {"an LHA header of an id that lhasa alone opens, further in than it looks",
         Embed(0x10008, SpelledLha(lha, 2, "-pm3-"), 100),
         {{0x10008, 0x10008 + 4}},
         UncoveredArchive::None},
        {"an LHA header of an id that 7z opens at a file's start alone",
         SpelledLha(lha, 2, "-lab-"),
         {{0, 4}},
         UncoveredArchive::Lha},
        {"an LHA header of an id that 7z opens at a file's start alone, further in",
         Embed(4096, SpelledLha(lha, 2, "-lz1-"), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"an LHA header of level 2", Embed(4096, lha2, 100), {{4096, 4100}}, UncoveredArchive::Lha},
        {"an LHA header of level 2 whose CRC is wrong, which 7z does not check",
         Embed(4096, Changed(lha2, 27, lha2[27] ^ 1), 100),
         {{4096, 4100}},
         UncoveredArchive::Lha},
        {"an LHA header of level 3", Embed(4096, lha3, 100), {{4096, 4100}}, UncoveredArchive::Lha},
        {"an LHA header of level 3 whose CRC is wrong",
         Embed(4096, Changed(lha3, 33, lha3[33] ^ 1), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"an LHA header of level 3 as far as lhasa looks",
         Embed(0x10007, lha3, 100),
         {{0x10007, 0x10007 + 4}},
         UncoveredArchive::Lha},
        {"an LHA header of level 3 further in",
         Embed(0x10008, lha3, 100),
         {{0x10008, 0x10008 + 4}},
         UncoveredArchive::None},
        {"an LHA header as far as 7z looks",
         Embed(0x7FFFFE, lha, 100),
         {{0x7FFFFE, 0x7FFFFE + 4}},
         UncoveredArchive::Lha},
        {"an LHA header further in", Embed(0x7FFFFF, lha, 100), {{0x7FFFFF, 0x7FFFFF + 4}}, UncoveredArchive::None},
        // 7z finds RAR in any file, not only in an executable as bsdtar does.
        {"a RAR 4 archive", Embed(4096, rar4, 100), {{4096, 4100}}, UncoveredArchive::Rar},
        {"a RAR 5 archive", Embed(4096, rar5, 100), {{4096, 4100}}, UncoveredArchive::Rar},
        {"a RAR 4 archive whose main header's CRC is wrong, past where unar looks",
         Embed(0x80000, Changed(rar4, 7, rar4[7] ^ 1), 100),
         {{0x80000, 0x80004}},
         UncoveredArchive::None},
        {"a RAR 5 archive whose main header's CRC is wrong",
         Embed(4096, Changed(rar5, 8, rar5[8] ^ 1), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"a RAR 5 archive whose main header runs past the file",
         Embed(4096, Bytes(rar5.begin(), rar5.begin() + 15), 0),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"a RAR 5 main header too large to check", Embed(4096, largeRar5, 100), {{4096, 4100}}, UncoveredArchive::Rar},
        {"a RAR 4 archive without a main header where bsdtar looks",
         Executable(Embed(sfx, headless4, 100)),
         {{sfx, sfx + 4}},
         UncoveredArchive::Rar},
        // unar takes a RAR 4 archive in the first 512 KiB of any file, at any byte, whatever its CRCs say.
        {"a RAR 4 archive without a main header between bsdtar's places, where unar looks",
         Executable(Embed(sfx + 8, headless4, 100)),
         {{sfx + 8, sfx + 12}},
         UncoveredArchive::Rar},
        {"a RAR 4 archive without a main header in another file, where unar looks",
         Embed(sfx, headless4, 100),
         {{sfx, sfx + 4}},
         UncoveredArchive::Rar},
        {"a RAR 4 archive without a main header whose file header's CRC is wrong, which unar takes",
         Embed(4097, Changed(headless4, 7, headless4[7] ^ 1), 100),
         {{4097, 4101}},
         UncoveredArchive::Rar},
        {"a RAR 4 archive whose main header's CRC is wrong, with a file behind it, which unar takes",
         Embed(4097, Changed(rar4, 7, rar4[7] ^ 1), 100),
         {{4097, 4101}},
         UncoveredArchive::Rar},
        {"a RAR 4 archive without a main header as far as unar looks",
         Embed(0x80000 - 7, headless4, 100),
         {{0x80000 - 7, 0x80000 - 3}},
         UncoveredArchive::Rar},
        {"a RAR 4 archive without a main header past where unar and bsdtar look",
         Executable(Embed(0x80000 - 6, headless4, 100)),
         {{0x80000 - 6, 0x80000 - 2}},
         UncoveredArchive::None},
        {"a RAR 4 archive without a main header whose first block is of another kind",
         Embed(4097, Changed(headless4, 9, 0x75), 100),
         {{4097, 4101}},
         UncoveredArchive::None},
        {"a RAR 5 archive without a main header at the last place where bsdtar looks",
         Executable(Embed(0x7F9D0, headless5, 100)),
         {{0x7F9D0, 0x7F9D4}},
         UncoveredArchive::Rar},
        {"a RAR 5 archive without a main header past where bsdtar looks",
         Executable(Embed(0x7F9E0, headless5, 100)),
         {{0x7F9E0, 0x7F9E4}},
         UncoveredArchive::None},
        // arj searches any file.
        {"an ARJ archive", Embed(4096, arj, 100), {{4096, 4100}}, UncoveredArchive::Arj},
        {"an ARJ archive whose main header's CRC is wrong",
         Embed(4096, Changed(arj, 10, arj[10] ^ 1), 100),
         {{4096, 4100}},
         UncoveredArchive::None},
        {"an ARJ archive as far as arj looks",
         Embed(0xFFFFFF, arj, 100),
         {{0xFFFFFF, 0xFFFFFF + 4}},
         UncoveredArchive::Arj},
        {"an ARJ archive further in", Embed(0x1000000, arj, 100), {{0x1000000, 0x1000004}}, UncoveredArchive::None},
        {"an ISO 9660 image", iso, {{32768, 32768 + 2048}}, UncoveredArchive::Iso9660},
        // 7z with -tiso finds the image at any offset, and takes a descriptor of version 0.
        {"an ISO 9660 image further in", Embed(4097, iso, 0), {{4096, 4097 + iso.size()}}, UncoveredArchive::Iso9660},
        {"an ISO 9660 descriptor of version 0", Changed(iso, 32774, 0), {{0, iso.size()}}, UncoveredArchive::Iso9660},
        // The readers read the directories and the file's data from the room, where the forger writes them.
        {"an ISO 9660 image whose descriptors are covered, its directories and data in the room",
         iso,
         {{0, 32768}, {36864, iso.size()}},
         UncoveredArchive::Iso9660},
        {"an ISO 9660 descriptor of no known type",
         Changed(Bytes(iso.begin(), iso.begin() + 34816), 32768, 7),
         {{0, 34816}},
         UncoveredArchive::None},
        // 7z, bsdtar and unar read on to a descriptor in the next sector.
        {"an ISO 9660 descriptor with no descriptor behind it",
         Bytes(iso.begin(), iso.begin() + 34816),
         {{0, 34816}},
         UncoveredArchive::None},
        {"an ISO 9660 descriptor less than a system area into the file",
         Bytes(iso.begin() + 16384, iso.end()),
         {{0, iso.size() - 16384}},
         UncoveredArchive::None},
        // 7z with -ttar searches for the magic at any offset; bsdtar and 7z take a header at the start whatever its
        // magic. Both sum the header's bytes as signed or as unsigned characters.
        {"a tar archive", Embed(4097, tar, 100), {{4097 + 257, 4097 + 262}}, UncoveredArchive::Tar},
        {"a tar header summed as signed characters",
         Embed(4097, ChangedTar(tar, 300, "\xC8\xC9", true), 100),
         {{4097 + 257, 4097 + 262}},
         UncoveredArchive::Tar},
        {"a tar header summed as unsigned characters",
         Embed(4097, ChangedTar(tar, 300, "\xC8\xC9"), 100),
         {{4097 + 257, 4097 + 262}},
         UncoveredArchive::Tar},
        {"a tar header at the start with no magic",
         ChangedTar(tar, 257, std::string_view("\0\0\0\0\0\0\0\0", 8)),
         {{300, 400}},
         UncoveredArchive::Tar},
        // GNU cpio, reading its standard input, takes a header whatever its magic at any byte whose checksum holds.
        {"a tar header further in with no magic",
         Embed(4096, ChangedTar(tar, 257, std::string_view("\0\0\0\0\0\0\0\0", 8)), 100),
         {{4096, 4096 + 512}},
         UncoveredArchive::Tar},
        {"a tar header with no magic at an odd offset, partly in the room",
         Embed(4097, v7, 100),
         {{4097 + 200, 4097 + 300}},
         UncoveredArchive::Tar},
        // GNU cpio writes its member's data from the room.
        {"a tar header with no magic in front of the room",
         Embed(4097, v7, 100),
         {{4097 + 512, 4097 + 600}},
         UncoveredArchive::Tar},
        {"a tar header with no magic and its member's data in front of the room",
         Embed(4097, v7, 100),
         {{4097 + 1024, 4097 + 1100}},
         UncoveredArchive::None},
        // A zip's end record, covered, between its last central header's comment and its own comment.
        {"a tar header with no magic across a covered run",
         Embed(4097, v7, 100),
         {{4000, 4097 + 240}, {4097 + 262, 4097 + 1024}},
         UncoveredArchive::Tar},
        {"a tar header with no magic whose checksum holds for a signed sum",
         Embed(4097, ChangedTar(v7, 300, "\xC8\xC9", true), 100),
         {{4097, 4097 + 512}},
         UncoveredArchive::None},
        {"a tar header with no magic whose checksum is wrong",
         Embed(4097, Changed(v7, 152, v7[152] == '0' ? '1' : '0'), 100),
         {{4097, 4097 + 512}},
         UncoveredArchive::None},
        {"a tar header whose checksum is wrong",
         Changed(tar, 152, tar[152] == '0' ? '1' : '0'),
         {{0, tar.size()}},
         UncoveredArchive::None},
        // bsdtar, 7z, GNU tar and Python refuse it; unar reads the field as strtol does and lists the archive.
        {"a tar header whose checksum has another byte behind its digits",
         Changed(tar, 154, 'x'),
         {{0, tar.size()}},
         UncoveredArchive::Tar},
        {"a tar header behind a block that GNU tar passes over", behindABlock, {{512, 1024}}, UncoveredArchive::Tar},
        {"a tar header behind a block of zeros", behindZeros, {{1024, 1536}}, UncoveredArchive::None},
        {"a tar file named by a slash alone at the start of a file, zeros behind it",
         slashAlone,
         {{0, slashAlone.size()}},
         UncoveredArchive::None},
        {"a tar file named by a slash alone at the start of a file, a header behind its data",
         slashThenMember,
         {{0, slashThenMember.size()}},
         UncoveredArchive::Tar},
        {"a tar folder without a name further in, zeros behind it",
         Embed(4097, nameless, 0),
         {{4097 + 257, 4097 + 262}},
         UncoveredArchive::None},
        {"a tar folder without a name further in, a header right behind it",
         Embed(4097, namelessThenMember, 0),
         {{4097 + 257, 4097 + 262}},
         UncoveredArchive::Tar},
        {"a tar header cut by the end of the file",
         Embed(4096, Bytes(tar.begin(), tar.begin() + 511), 0),
         {{4096, 4096 + 511}},
         UncoveredArchive::None},
        // unar takes an ARC archive at the start of any file, and in the first 512 KiB of an executable.
        {"an ARC archive in an executable", Executable(Embed(4097, Arc(), 100)), {{4000, 5000}}, UncoveredArchive::Arc},
        {"an ARC archive of the oldest method in an executable",
         Executable(Embed(4097, Arc(1), 0)),
         {{4000, 5000}},
         UncoveredArchive::Arc},
        {"an ARC archive at the start of a file", Arc(), {{0, 10}}, UncoveredArchive::Arc},
        {"an ARC archive further into a file that is no executable",
         Embed(4097, Arc(), 100),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"an ARC archive whose method ends the archive",
         Executable(Embed(4097, Arc(0x1F), 0)),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"an ARC archive whose name starts with a control character",
         Executable(Embed(4097, Arc(2, "\x01A"), 0)),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"an ARC archive past where unar looks",
         Executable(Embed(0x80000 - 28, Arc(), 0)),
         {{0x7F000, 0x80100}},
         UncoveredArchive::None},
        // GNU cpio, given any file on its standard input, passes over bytes until a header starts.
        {"a cpio archive in the room of a signed file",
         Embed(4097, Cpio(false), 100),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a binary cpio archive in the room of a signed file",
         Embed(4097, Cpio(true), 100),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a cpio header with a letter among its digits",
         Changed(Embed(4097, Cpio(false), 100), 4097 + 9, 'x'),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        // 7z takes an archive at any byte of a file that it does not know, and told -tcpio at any byte of one that it
        // knows, also where GNU cpio met a header of another form first and reads that form alone.
        {"a cpio archive behind the magic of another ASCII form, in a signed file's room",
         Spelled(Embed(4097, Cpio(false), 100), 300, "070707"),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a cpio archive behind the magic of another ASCII form, in a file that 7z does not know",
         Spelled(Embed(4097, Cpio(false), 100), 300, "070707"),
         {{4000, 5000}},
         UncoveredArchive::Cpio,
         true},
        {"a cpio magic of no header that readers know",
         Changed(Embed(4097, Cpio(false), 100), 4097 + 5, '3'),
         {{4000, 5000}},
         UncoveredArchive::None},
        // GNU cpio writes a member whatever NULs its name holds, but none of a type that it does not make.
        {"a binary cpio header whose name is padded with NULs",
         Embed(4097, BinaryCpio(std::string_view("payload.txt\0\0\0\0\0", 16)), 100),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a binary cpio header whose name has no NUL",
         Embed(4097, BinaryCpio("payload.txt"), 100),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a binary cpio header of a name of NULs alone",
         Embed(4097, BinaryCpio(std::string_view("\0\0\0\0", 4)), 100),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"a cpio header of a type that GNU cpio does not make",
         Embed(4097, BinaryCpio("payload.txt", 0030644), 100),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"a cpio header whose name runs past the end of the file",
         Embed(4097, Truncated(Cpio(true), 30), 0),
         {{4000, 5000}},
         UncoveredArchive::None},
        // GNU cpio reads headers of the form of the first one it meets, and stops where one runs past the end; 7z,
        // told no type in a file that it does not know or -tcpio in any, still takes an archive of either form behind
        // another form's magic or such a header, so that hides it from GNU cpio alone.
        {"an ASCII cpio header behind a binary magic, in a signed file's room",
         Joined({Embed(4000, Embed(0, Bytes{0xC7, 0x71}, 95), 0), Cpio(false), Bytes(100, 0x5A)}),
         {{3900, 5000}},
         UncoveredArchive::Cpio},
        {"an ASCII cpio header behind a binary magic, in a file that 7z does not know",
         Joined({Embed(4000, Embed(0, Bytes{0xC7, 0x71}, 95), 0), Cpio(false), Bytes(100, 0x5A)}),
         {{3900, 5000}},
         UncoveredArchive::Cpio,
         true},
        {"a binary cpio header behind an ASCII magic that 7z takes whole, in a signed file's room",
         Joined({Embed(4000, Spelled(Bytes(95, 0), 0, "070707"), 0), BinaryCpio(std::string_view("payload.txt\0", 12)),
                 BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{3900, 5000}},
         UncoveredArchive::Cpio},
        // 7z, so told or not, looks for an archive that starts in the first 8 MiB alone.
        {"an ASCII cpio header behind a binary magic, past 8 MiB of a signed file",
         Joined({Embed(8 << 20, Embed(0, Bytes{0xC7, 0x71}, 95), 0), Cpio(false), Bytes(100, 0x5A)}),
         {{(8 << 20) - 100, (8 << 20) + 1000}},
         UncoveredArchive::None},
        {"a binary cpio header behind an ASCII magic",
         Joined({Embed(4000, Spelled(Bytes(95, 0), 0, "070707"), 0), BinaryCpio("payload.txt"), Bytes(100, 0x5A)}),
         {{3900, 5000}},
         UncoveredArchive::None},
        {"a binary cpio header behind an ASCII magic, in a file that 7z does not know",
         Joined({Embed(4000, Spelled(Bytes(95, 0), 0, "070707"), 0), BinaryCpio(std::string_view("payload.txt\0", 12)),
                 BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{3900, 5000}},
         UncoveredArchive::Cpio,
         true},
        {"a binary cpio header behind one whose data runs past the end",
         Joined({Embed(4000, ChangedLe32(BinaryCpio("a"), 20, 0xFFFF0002), 0), BinaryCpio("payload.txt"),
                 Bytes(100, 0x5A)}),
         {{4030, 5000}},
         UncoveredArchive::None},
        {"a binary cpio header behind one whose data runs past the end, in a file that 7z does not know",
         Joined({Embed(4000, ChangedLe32(BinaryCpio("a"), 20, 0xFFFF0002), 0),
                 BinaryCpio(std::string_view("payload.txt\0", 12)), BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{4030, 5000}},
         UncoveredArchive::Cpio,
         true},
        // 7z, in a file that it does not know, opens the first archive there that it takes: it writes every type, a
        // name of dots as "_", but a binary archive only where a second header follows the first, and no archive
        // behind one that opens, if only its trailer.
        {"a binary cpio header of a type that GNU cpio does not make, in a file that 7z does not know",
         Joined({Embed(4097, BinaryCpio(std::string_view("payload.txt\0", 12), 0030644), 0), BinaryCpioTrailer(),
                 Bytes(100, 0x5A)}),
         {{4000, 5000}},
         UncoveredArchive::Cpio,
         true},
        {"a binary cpio header of a type that GNU cpio does not make, alone, in a file that 7z does not know",
         Embed(4097, BinaryCpio(std::string_view("payload.txt\0", 12), 0030644), 100),
         {{4000, 5000}},
         UncoveredArchive::None,
         true},
        {"a binary cpio header of a name of dots, in a file that 7z does not know",
         Joined({Embed(4097, BinaryCpio(std::string_view(".\0", 2)), 0), BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{4000, 5000}},
         UncoveredArchive::Cpio,
         true},
        {"a binary cpio header of a name of dots, in a signed file's room",
         Joined({Embed(4097, BinaryCpio(std::string_view(".\0", 2)), 0), BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{4000, 5000}},
         UncoveredArchive::Cpio},
        {"a cpio archive behind a folder of dots whose data holds a trailer, in a file that 7z does not know",
         Joined({Embed(4097, BinaryCpio(std::string_view(".\0", 2), 0040755, ToString(BinaryCpioTrailer())), 0),
                 BinaryCpio(std::string_view("payload.txt\0", 12)), BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{4000, 5000}},
         UncoveredArchive::None,
         true},
        {"a cpio archive behind a folder of dots with other data, in a file that 7z does not know",
         Joined({Embed(4097, BinaryCpio(std::string_view(".\0", 2), 0040755, "xxxxxxxx"), 0),
                 BinaryCpio(std::string_view("payload.txt\0", 12)), BinaryCpioTrailer(), Bytes(100, 0x5A)}),
         {{4000, 5000}},
         UncoveredArchive::Cpio,
         true},
        // Dates that spell a cpio magic in a signer's certificate make no header that GNU cpio takes.
        {"a certificate dated 2007-07-01",
         Embed(4097, SpelledTimes("070701073000Z"), 100),
         {{4000, 5000}},
         UncoveredArchive::None},
        {"a stamp's time of 07:07:02",
         Embed(4097, SpelledTimes("261201070702Z"), 100),
         {{4000, 5000}},
         UncoveredArchive::None},
        // Plain 7z opens a Mach-O image or a signature file with such a trailer.
        {"a disk image trailer at the end",
         Embed(4096, diskImage, 0),
         {{4096 + trailer, 4096 + diskImage.size()}},
         UncoveredArchive::DiskImage},
        {"a disk image trailer of version 3",
         Embed(4096, Changed(diskImage, trailer + 7, 3), 0),
         {{4096 + trailer, 4096 + diskImage.size()}},
         UncoveredArchive::None},
        {"a disk image trailer with no property list",
         Embed(4096, Zeroed(diskImage, trailer + 0xE0, 8), 0),
         {{4096 + trailer, 4096 + diskImage.size()}},
         UncoveredArchive::None},
    };
    for (const RoomCase& room : cases)
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    EXPECT_EQ(Find(cases.front()).offset, 4096 + endRecord);
}

/// An NSIS installer's first header (flags, the signature, the header's length and that of all the data), and a
/// header of 64 bytes stored behind it with its length in front.
Bytes NsisFirstHeader()
{
    const std::string_view signature("\xEF\xBE\xAD\xDENullsoftInst", 16);
    Bytes header(28 + 4 + 64, 0);
    std::copy(signature.begin(), signature.end(), header.begin() + 4);
    vyr::StoreLe<std::uint32_t>(header, 20, 64);
    vyr::StoreLe<std::uint32_t>(header, 24, static_cast<std::uint32_t>(header.size()));
    vyr::StoreLe<std::uint32_t>(header, 28, 64);
    return header;
}

// A reader reads a header through the bytes that lie around its signature, covered or not: a kind counts where any
// byte of its signature lies in the room, wherever the rest of the header lies. So each kind is found with a short
// covered run right behind its signature, as a format's rooms have between them: a zip header's signature (4 bytes), a
// certificate table entry's header (8), a zip end record (22), a central header (46), signed attributes (a few
// hundred); and with its signature's first bytes covered and the rest in the room, as where the covered bytes in front
// of a room end with a field that the forger writes (a zip end record's comment length, in front of the comment).
TEST(UncoveredRoom, FindsEachKindAcrossAShortCoveredRun)
{
    const Bytes zip = Archive("payload.zip");
    const Bytes diskImage = Archive("payload.dmg");
    const struct
    {
        std::string name;
        Bytes archive;
        /// Where the signature ends in the archive, and its size.
        std::size_t signatureEnd;
        std::size_t signatureSize;
        UncoveredArchive expected;
        bool executable = false;
    } kinds[] = {
        {"zip end record", zip, zip.size() - 22 + 4, 4, UncoveredArchive::ZipEndRecord},
        {"zip local header", zip, 4, 4, UncoveredArchive::ZipLocalHeader},
        {"cabinet", Archive("payload.cab"), 4, 4, UncoveredArchive::Cabinet},
        {"7z", Archive("payload.7z"), 6, 6, UncoveredArchive::SevenZip},
        {"LHA", Archive("payload.lzh"), 5, 3, UncoveredArchive::Lha},
        {"RAR 4", Archive("payload.rar"), 6, 6, UncoveredArchive::Rar},
        {"RAR 5", Archive("payload.rar5"), 6, 6, UncoveredArchive::Rar},
        {"ARJ", Archive("payload.arj"), 2, 2, UncoveredArchive::Arj},
        {"ISO 9660", Archive("payload.iso"), 0x8006, 5, UncoveredArchive::Iso9660},
        {"disk image", diskImage, diskImage.size() - 512 + 4, 4, UncoveredArchive::DiskImage},
        {"ARC", Arc(), 1, 1, UncoveredArchive::Arc, true},
        {"NSIS", NsisFirstHeader(), 20, 16, UncoveredArchive::Nsis},
        {"cpio", Cpio(false), 5, 5, UncoveredArchive::Cpio},
        {"binary cpio", Cpio(true), 2, 2, UncoveredArchive::Cpio},
    };
    const std::size_t before = 4096;
    for (const auto& kind : kinds)
    {
        for (const std::size_t gap : {4, 8, 22, 46, 300})
        {
            Bytes file = Embed(before, kind.archive, 1024);
            if (kind.executable)
                file = Executable(file);
            const std::size_t covered = before + kind.signatureEnd;
            const RoomCase room{kind.name + " with " + std::to_string(gap) + " covered bytes behind its signature",
                                file,
                                {{before - 16, covered}, {covered + gap, file.size()}},
                                kind.expected};
            EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        }
        for (const std::size_t covered : {std::size_t{1}, kind.signatureSize - 1})
        {
            if (covered == 0 || covered >= kind.signatureSize)
                continue;
            Bytes file = Embed(before, kind.archive, 1024);
            if (kind.executable)
                file = Executable(file);
            const RoomCase room{
                kind.name + " with the first " + std::to_string(covered) + " bytes of its signature covered",
                file,
                {{before + kind.signatureEnd - kind.signatureSize + covered, before + kind.signatureEnd + 8}},
                kind.expected};
            EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        }
    }
}

/// Expects the search to find `expected` in a file whose room is a short range in front and all from `roomFrom` on.
void ExpectFoundWithRoomFrom(const std::string& name, const Bytes& file, std::size_t roomFrom,
                             UncoveredArchive expected)
{
    const RoomCase room{name, file, {{1000, 2000}, {roomFrom, file.size()}}, expected};
    EXPECT_EQ(Find(room).archive, room.expected) << room.name;
}

// A reader reads a header through covered bytes in front of the room too: where a signature covers its first bytes, its
// magic among them, a forger who finds them there writes the rest in the room. A cpio header counts where its fixed
// part, its name or its member's data reaches into the room, a tar header where any of its bytes or its member's data
// does (the checksum is righted through them), and neither where it and its member lie whole in covered bytes.
TEST(UncoveredRoom, FindsAHeaderWhoseFirstBytesACoveredRunHolds)
{
    const Bytes tar = Archive("payload.tar");
    const struct
    {
        std::string name;
        Bytes archive;
        /// How many of its first bytes may be covered and it still counts, and how many make it count no more.
        std::size_t reach;
        std::size_t beyond;
        UncoveredArchive expected;
        /// Counts of covered first bytes tried besides the reach and one more.
        std::vector<std::size_t> covered;
    } kinds[] = {
        // 110 bytes of header, the name's 12 with its NUL, 2 of padding and the data's 8.
        {"an ASCII cpio header", Cpio(false), 131, 132, UncoveredArchive::Cpio, {2, 6, 50, 109, 110, 121, 122, 124}},
        // 26 bytes, 12 and 8.
        {"a binary cpio header", Cpio(true), 45, 46, UncoveredArchive::Cpio, {1, 2, 25, 26, 37, 38}},
        // 512 bytes and the data's 29; GNU tar reads the data's block of 512 bytes whole.
        {"a tar header without magic",
         ChangedTar(tar, 257, std::string(8, '\0')),
         540,
         1024,
         UncoveredArchive::Tar,
         {148, 257, 300, 400, 511, 512}},
        // 7z finds it by its "ustar", which lies covered from 262 on; GNU cpio reads its data.
        {"a tar header", tar, 540, 1024, UncoveredArchive::Tar, {262, 300, 512}},
    };
    const std::size_t before = 4096;
    for (const auto& kind : kinds)
    {
        std::vector<std::size_t> covered = kind.covered;
        covered.push_back(kind.reach);
        covered.push_back(kind.beyond);
        for (const std::size_t count : covered)
        {
            ExpectFoundWithRoomFrom(kind.name + " whose first " + std::to_string(count) + " bytes are covered",
                                    Embed(before, kind.archive, 1024), before + count,
                                    count <= kind.reach ? kind.expected : UncoveredArchive::None);
        }
    }
}

// A forger who finds a kind's signature whole in covered bytes in front of a room writes the fields behind it there,
// where a reader that looks for the signature reads them: a header counts where the room holds a byte of it as far as
// its readers read it behind the signature (the fixed part, and a name or field of bounded length), and not where it
// lies whole in covered bytes and ends in front of the room, nothing of it in the room. That reaches as far as the
// sizes that a header's fields state, so the search looks further in front for headers that state them.
// Where it lies whole in covered bytes and ends at the room, a kind whose readers read on by its fields (an LHA
// member's data, a 7z next header, a cabinet's folders, RAR and ARJ file headers, an NSIS installer's data, an ARC
// member's data) still counts by its carry, in any file, those lying in the room; the others do not.
TEST(UncoveredRoom, FindsAHeaderWhoseSignatureACoveredRunEndsWith)
{
    const Bytes iso = Archive("payload.iso");
    const struct
    {
        std::string name;
        Bytes archive;
        /// Where its signature starts in the archive, and its size.
        std::size_t signature;
        std::size_t signatureSize;
        /// How far behind the signature's start its readers read the header, and where its last field starts.
        std::size_t extent;
        std::size_t lastField;
        UncoveredArchive expected;
        bool executable = false;
    } kinds[] = {
        // The size byte in front of the method states 33 bytes from it; the name's CRC-16 ends them.
        {"an LHA header of level 0", Archive("payload.lzh"), 2, 3, 33, 31, UncoveredArchive::Lha},
        {"a 7z signature header", Archive("payload.7z"), 0, 6, 32, 28, UncoveredArchive::SevenZip},
        {"a cabinet header", Archive("payload.cab"), 0, 4, 36, 34, UncoveredArchive::Cabinet},
        // The marker, a main header of 13 bytes and a file header of 43 with its name.
        {"a RAR 4 archive", Archive("payload.rar"), 0, 6, 7 + 13 + 43, 52, UncoveredArchive::Rar},
        // The marker, a main header of 4 + 1 + 3 bytes and a file header of 4 + 1 + 29 with its name.
        {"a RAR 5 archive", Archive("payload.rar5"), 0, 6, 8 + 8 + 34, 39, UncoveredArchive::Rar},
        // A main header of 47 bytes with its CRC and extended size, a file header of 59 with its CRC.
        {"an ARJ archive", Archive("payload.arj"), 0, 2, 57 + 4 + 59 + 4, 57 + 4 + 59, UncoveredArchive::Arj},
        // The descriptor as far as its root directory's size.
        {"an ISO 9660 volume descriptor", iso, 0x8001, 5, 169, 165, UncoveredArchive::Iso9660},
        {"an NSIS first header", NsisFirstHeader(), 4, 16, 24, 20, UncoveredArchive::Nsis},
        {"an ARC header", Arc(), 0, 1, 29, 25, UncoveredArchive::Arc, true},
        // Headers that their readers read further than 512 bytes behind the signature. A main header of 2,047 bytes
        // with its comment, a file header of 59.
        {"an ARJ archive of a long comment", Archive("payload-long.arj"), 0, 2, 2057 + 4 + 59 + 4, 2057 + 4 + 59,
         UncoveredArchive::Arj},
        // Level 1's extended headers behind its fixed part, the comment's of 3,001 bytes among them; level 2's within
        // the size that it states.
        {"an LHA header of level 1 and a long comment", Archive("payload1-long.lzh"), 2, 3, 3039, 3037,
         UncoveredArchive::Lha},
        {"an LHA header of level 2 and a long comment", Archive("payload2-long.lzh"), 2, 3, 3046, 3044,
         UncoveredArchive::Lha},
        // A file block of 3,043 bytes with its name, which starts at 52.
        {"a RAR 4 archive of a long name", Archive("payload-long.rar"), 0, 6, 7 + 13 + 3043, 52, UncoveredArchive::Rar},
        // A file header of 3,031 bytes with its extra area.
        {"a RAR 5 archive of a long extra area", Archive("payload-long.rar5"), 0, 6, 8 + 8 + 4 + 2 + 3031, 3052,
         UncoveredArchive::Rar},
        // A block of 300 bytes between the main header and the file block, which readers pass over.
        {"a RAR 4 archive of a comment block", Archive("payload-comment.rar"), 0, 6, 7 + 13 + 300 + 43,
         7 + 13 + 300 + 32, UncoveredArchive::Rar},
        {"a RAR 4 archive of a sign block", Archive("payload-signblock.rar"), 0, 6, 7 + 13 + 300 + 43,
         7 + 13 + 300 + 32, UncoveredArchive::Rar},
    };
    const std::size_t before = 4096;
    for (const auto& kind : kinds)
    {
        Bytes file = Embed(before, kind.archive, 1024);
        if (kind.executable)
            file = Executable(file);
        const std::size_t signature = before + kind.signature;
        // The last: the whole archive covered, its member and its end too, the room behind it holding what the
        // filler does, which its readers read as nothing.
        const std::size_t archiveEnd = kind.archive.size() - kind.signature + 16;
        const bool carried = kind.expected != UncoveredArchive::Iso9660;
        for (const std::size_t covered :
             {kind.signatureSize, kind.signatureSize + 1, kind.lastField, kind.extent - 1, kind.extent, archiveEnd})
        {
            const bool whole = covered >= kind.extent;
            Bytes placed = file;
            if (covered == kind.extent)
                std::fill(placed.begin() + static_cast<std::ptrdiff_t>(signature + covered), placed.end(), 0);
            const std::string name =
                kind.name + " of whose first " + std::to_string(covered) + " bytes from its signature on are covered";
            const bool carries = covered == kind.extent && carried;
            ExpectFoundWithRoomFrom(name, placed, signature + covered,
                                    whole && !carries ? UncoveredArchive::None : kind.expected);
            // The same in a file that 7z does not recognise.
            if (covered == kind.extent)
                continue;
            const RoomCase part{name + ", in such a file",
                                placed,
                                {{1000, 2000}, {signature + covered, placed.size()}},
                                whole ? UncoveredArchive::None : kind.expected,
                                true};
            EXPECT_EQ(Find(part).archive, part.expected) << part.name;
        }
    }
}

/// RAR 5's pieces, as 7z, bsdtar, unrar-free and unar take them: a variable-length integer, a header of `fields` (its
/// type on) behind its CRC-32 and size, and an extra area of about `size` bytes, one record of a type no reader knows.
Bytes Rar5Vint(std::uint64_t value)
{
    Bytes vint;
    for (; value > 0x7F; value >>= 7)
        vint.push_back(static_cast<std::uint8_t>(value | 0x80));
    vint.push_back(static_cast<std::uint8_t>(value));
    return vint;
}

Bytes Rar5Header(std::initializer_list<Bytes> pieces)
{
    Bytes fields;
    for (const Bytes& piece : pieces)
        fields.insert(fields.end(), piece.begin(), piece.end());
    Bytes rest = Rar5Vint(fields.size());
    rest.insert(rest.end(), fields.begin(), fields.end());
    const std::uint32_t crc = ~UpdateCrcByBytes<std::uint32_t, 0xEDB88320U, true>(UINT32_MAX, rest);
    Bytes header{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                 static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    header.insert(header.end(), rest.begin(), rest.end());
    return header;
}

Bytes Rar5Extra(std::size_t size)
{
    Bytes record = Rar5Vint(9);
    record.resize(size, 0);
    Bytes extra = Rar5Vint(record.size());
    extra.insert(extra.end(), record.begin(), record.end());
    return extra;
}

/// RAR 5 of payload.txt stored, its main header of an extra area of `mainExtra` bytes, `comments` comments' service
/// headers of 1,000 bytes of data each in front of the file header, and that header of an extra area of `fileExtra`.
Bytes Rar5Archive(std::size_t mainExtra, std::size_t comments, std::size_t fileExtra)
{
    const Bytes body(29, 'P');
    const Bytes name{'p', 'a', 'y', 'l', 'o', 'a', 'd', '.', 't', 'x', 't'};
    const auto sized = [](std::size_t extra) { return extra == 0 ? Bytes{} : Rar5Vint(Rar5Extra(extra).size()); };
    const auto extra = [](std::size_t size) { return size == 0 ? Bytes{} : Rar5Extra(size); };
    Bytes archive{'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};
    const auto add = [&archive](const Bytes& piece) { archive.insert(archive.end(), piece.begin(), piece.end()); };
    add(Rar5Header({Rar5Vint(1), Rar5Vint(mainExtra == 0 ? 0 : 1), sized(mainExtra), Rar5Vint(0), extra(mainExtra)}));
    const Bytes comment(1000, 'C');
    for (std::size_t index = 0; index < comments; ++index)
    {
        add(Rar5Header({Rar5Vint(3),
                        Rar5Vint(2),
                        Rar5Vint(comment.size()),
                        Rar5Vint(0),
                        Rar5Vint(comment.size()),
                        Rar5Vint(0),
                        Rar5Vint(0),
                        Rar5Vint(1),
                        Rar5Vint(3),
                        {'C', 'M', 'T'}}));
        add(comment);
    }
    // Stored, by a Unix host, without a time or the data's CRC.
    add(Rar5Header({Rar5Vint(2), Rar5Vint(fileExtra == 0 ? 2 : 3), sized(fileExtra), Rar5Vint(body.size()), Rar5Vint(0),
                    Rar5Vint(body.size()), Rar5Vint(0644), Rar5Vint(0), Rar5Vint(1), Rar5Vint(name.size()), name,
                    extra(fileExtra)}));
    add(body);
    add(Rar5Header({Rar5Vint(5), Rar5Vint(0), Rar5Vint(0)}));
    return archive;
}

// RAR 5's headers count as far as its readers read them, however far that is in front of the room: unar at a file's
// start a header of any size (a main header's extra area of 3 MiB), 7z with -trar5 a signature up to 64 KiB past
// 8 MiB, whose file header's extra area of 1 MiB runs on into the room, and every reader a file header behind
// comments' service headers. Each archive whole in front of the room, and the one past 7z's search, counts as nothing.
TEST(UncoveredRoom, FindsRar5HeadersAsFarAsItsReadersReadThem)
{
    const Bytes hugeMain = Rar5Archive(3 << 20, 0, 0);
    const Bytes longFile = Rar5Archive(0, 0, 1 << 20);
    const Bytes commented = Rar5Archive(0, 2, 0);
    const std::size_t past8MiB = (std::size_t{8} << 20) + 10240;
    const std::size_t pastTheSearch = (std::size_t{8} << 20) + 70000;
    const Bytes far = Embed(past8MiB, longFile, 1024);
    const Bytes tooFar = Embed(pastTheSearch, longFile, 1024);
    const Bytes farCommented = Embed(past8MiB, commented, 1024);
    // The file header behind the main header's 8 + 5 bytes and the two comments' 1,000 + 21 bytes each.
    const std::size_t fileHeader = past8MiB + 8 + 5 + 2 * 1021;
    ASSERT_EQ(farCommented[fileHeader + 5], 2);
    const RoomCase cases[] = {
        {"a main header of 3 MiB at a part's start, its end in the room",
         Embed(0, hugeMain, 1024),
         {{2 << 20, hugeMain.size() + 1024}},
         UncoveredArchive::Rar,
         true},
        {"the same whole in front of the room",
         Embed(0, hugeMain, 1024),
         {{hugeMain.size() + 16, hugeMain.size() + 1024}},
         UncoveredArchive::None,
         true},
        {"a file header's extra area of 1 MiB 8 MiB into a part, in the room",
         far,
         {{past8MiB + 600000, far.size()}},
         UncoveredArchive::Rar,
         true},
        {"the same whole in front of the room",
         far,
         {{past8MiB + longFile.size() + 16, far.size()}},
         UncoveredArchive::None,
         true},
        {"the same past 7z's search", tooFar, {{pastTheSearch + 600000, tooFar.size()}}, UncoveredArchive::None, true},
        {"a file header behind two comments 8 MiB into a signed file, in the room",
         farCommented,
         {{1000, 2000}, {fileHeader, farCommented.size()}},
         UncoveredArchive::Rar},
        {"the same whole in front of the room",
         farCommented,
         {{1000, 2000}, {past8MiB + commented.size() + 16, farCommented.size()}},
         UncoveredArchive::None},
    };
    for (const RoomCase& room : cases)
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
}

/// A thin 64-bit little-endian Mach-O image of one segment without sections, which 7z -tMachO writes out whole:
/// `segment` bytes from the image's start.
Bytes MachOImage(std::uint32_t segment)
{
    Bytes image(32 + 72, 0);
    vyr::StoreLe<std::uint32_t>(image, 0, 0xFEEDFACF);
    vyr::StoreLe<std::uint32_t>(image, 16, 1);
    vyr::StoreLe<std::uint32_t>(image, 20, 72);
    vyr::StoreLe<std::uint32_t>(image, 32, 0x19);
    vyr::StoreLe<std::uint32_t>(image, 36, 72);
    vyr::StoreLe<std::uint64_t>(image, 32 + 48, segment);
    return image;
}

/// payload.arj with its member's packed size set to `packed`, and its file header's CRC made anew: arj reads the
/// member's data that far from the header's end.
Bytes ArjOfPackedSize(std::uint32_t packed)
{
    constexpr std::size_t kBasic = 57 + 4;
    constexpr std::size_t kBasicSize = 59;
    Bytes arj = ChangedLe32(Archive("payload.arj"), kBasic + 12, packed);
    const vyr::ByteRange basic(arj.data() + kBasic, kBasicSize);
    return ChangedLe32(arj, kBasic + kBasicSize,
                       ~UpdateCrcByBytes<std::uint32_t, 0xEDB88320U, true>(UINT32_MAX, basic));
}

// The pass over covered bytes, and the sightings that let it leave stretches unread, take a carried header as far into
// a file as its readers look, and no further: the offsets are those measured with the readers, not taken from the
// code under test. 7z -tMachO writes the segment of a little-endian image whose header starts 8 MiB into a file that
// starts as an executable (its signature a byte further), and opens none a byte further; arj lists a member of an
// archive whose main header starts 16 MiB less a byte into a file, and none 16 MiB in. The room starts further behind
// each header than the search of the room looks in front of it, where only the carry takes it.
TEST(CoveredSightings, TakeCarriedHeadersUpToWhereTheirReadersStopLooking)
{
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const Bytes macho = MachOImage(4096);
    const Bytes arj = ArjOfPackedSize(200000);
    ASSERT_EQ(arj.size(), Archive("payload.arj").size());
    const struct
    {
        std::string name;
        const Bytes& header;
        std::size_t at;
        /// Where the room starts behind the header's start, and what lies behind the header.
        std::size_t toRoom;
        std::size_t after;
        UncoveredArchive expected;
    } rows[] = {
        {"a Mach-O image 8 MiB in", macho, 8 * kMiB, 1024, 4096, UncoveredArchive::MachOImage},
        {"a Mach-O image 8 MiB and a byte in", macho, 8 * kMiB + 1, 1024, 4096, UncoveredArchive::None},
        {"an ARJ archive 16 MiB less a byte in", arj, 16 * kMiB - 1, 150000, 200000, UncoveredArchive::Arj},
        {"an ARJ archive 16 MiB in", arj, 16 * kMiB, 150000, 200000, UncoveredArchive::None},
    };
    for (const auto& row : rows)
    {
        const Bytes file = Executable(Embed(row.at, row.header, row.after));
        const std::vector<StreamSpan> ranges = {{row.at + row.toRoom, file.size()}};
        UncoveredRoom uncovered;
        uncovered.AddRange(ranges[0].begin, ranges[0].end - ranges[0].begin);
        const UncoveredFinding finding = FindAsHashed(uncovered, file, ranges, row.name);
        EXPECT_EQ(finding.archive, row.expected) << row.name;
        if (row.expected != UncoveredArchive::None)
        {
            EXPECT_EQ(finding.offset, row.at) << row.name;
        }
    }
}

// A room of zeros holds no signature, but it may be the rest of a header whose signature lies in covered bytes as far
// in front of it as the search looks: an LHA header of level 2 whose comment is zeros, its terminator and member the
// room.
TEST(UncoveredRoom, FindsALongHeaderWhoseRestARoomOfZerosIs)
{
    Bytes file = Embed(4096, Archive("payload2-zeros.lzh"), 1024);
    const std::size_t roomFrom = 4096 + 2 + 3044;
    std::fill(file.begin() + 2000, file.begin() + 4096, 0);
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(roomFrom), file.end(), 0);
    ExpectFoundWithRoomFrom("the terminator and the member in the room", file, roomFrom, UncoveredArchive::Lha);
}

// GNU cpio reads the whole file from its start, so a header that it comes to counts however far in front of the room
// it lies, where the data that it writes for it reaches into the room, and not where the data ends in front of it.
TEST(UncoveredRoom, FindsAHeaderThatGnuCpioComesToFarInFrontOfTheRoom)
{
    // An ASCII header of a member of 0x2710 (10,000) bytes, 4,096 bytes into the file; its data starts 124 bytes in.
    Bytes header = Truncated(Cpio(false), 124);
    const std::string_view size = "00002710";
    std::copy(size.begin(), size.end(), header.begin() + 6 + 6 * 8);
    const Bytes file = Embed(4096, header, 12000);
    const std::size_t data = 4096 + 124;
    EXPECT_EQ(
        Find({"the data's last byte in the room", file, {{data + 9999, file.size()}}, UncoveredArchive::None}).archive,
        UncoveredArchive::Cpio);
    EXPECT_EQ(Find({"the room behind the data", file, {{data + 10000, file.size()}}, UncoveredArchive::None}).archive,
              UncoveredArchive::None);

    EXPECT_EQ(Find({"a short room in the data", file, {{data + 5000, data + 5100}}, UncoveredArchive::None}).archive,
              UncoveredArchive::Cpio);
}

/// The first bytes of a compressed stream of each kind that 7z reads, as far as the guard looks at them.
std::vector<std::pair<std::string, Bytes>> StreamHeaders()
{
    return {
        {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03}},
        // The first block's CRC, then its pointer of 0, which lies within any block.
        {"bzip2", {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}},
        {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04, 0xE6, 0xD6, 0xB4, 0x46}},
        {"zstd", {0x28, 0xB5, 0x2F, 0xFD, 0x04}},
    };
}

/// An ext superblock 1024 bytes into a volume of `size` bytes: counts of inodes, blocks and clusters (one group of
/// each), blocks of 1 KiB from the first data block, which holds the superblock, and the magic at 56.
Bytes ExtVolume(std::size_t size)
{
    Bytes volume(size, 0);
    for (const std::size_t field : {0, 4, 32, 36, 40})
        vyr::StoreLe<std::uint32_t>(volume, 1024 + field, 8);
    vyr::StoreLe<std::uint32_t>(volume, 1024 + 20, 1);
    vyr::StoreLe<std::uint16_t>(volume, 1024 + 56, 0xEF53);
    return volume;
}

/// A FAT boot sector's first 62 bytes as mformat writes them for a volume of 64 KiB (a jump behind the parameter
/// block, 512-byte sectors, one reserved, two tables, 64 root entries, the extended boot signature), and its last two
/// bytes, at the start of a volume of `size` bytes, with the media byte at the start of both tables and a file's entry
/// first in the root directory behind them.
Bytes FatVolume(std::size_t size)
{
    const Bytes start = {0xEB, 0x3C, 0x90, 0x4D, 0x54, 0x4F, 0x4F, 0x34, 0x30, 0x33, 0x32, 0x00, 0x02, 0x01, 0x01, 0x00,
                         0x02, 0x40, 0x00, 0x80, 0x00, 0xF0, 0x01, 0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x29, 0x78, 0x56, 0x34, 0x12, 0x4E, 0x4F, 0x20, 0x4E, 0x41,
                         0x4D, 0x45, 0x20, 0x20, 0x20, 0x20, 0x46, 0x41, 0x54, 0x31, 0x32, 0x20, 0x20, 0x20};
    Bytes volume(size, 0);
    std::copy(start.begin(), start.end(), volume.begin());
    volume[510] = 0x55;
    volume[511] = 0xAA;
    for (const std::size_t table : {512, 1024})
        std::fill_n(volume.begin() + static_cast<std::ptrdiff_t>(table), 3, 0xFF);
    volume[512] = volume[1024] = 0xF0;
    constexpr std::string_view kName = "PAYLOAD TXT";
    std::copy(kName.begin(), kName.end(), volume.begin() + 1536);
    volume[1536 + 11] = 0x20;
    return volume;
}

/// An MBR at the start of a part of `size` bytes, with one partition of a type that 7z writes out as it is.
Bytes MasterBootRecord(std::size_t size)
{
    Bytes part(size, 0);
    part[446 + 4] = 0x83;
    vyr::StoreLe<std::uint32_t>(part, 446 + 8, 1);
    vyr::StoreLe<std::uint32_t>(part, 446 + 12, 4);
    part[510] = 0x55;
    part[511] = 0xAA;
    return part;
}

// A reader reads a header through the covered bytes behind the room too: a kind whose readers take fields in front of
// its signature counts where those fields reach into the room and the signature lies in covered bytes behind it (7z
// takes a FAT boot sector whatever its boot code holds, by its last two bytes, and an ext superblock by its magic, its
// counts in front; an MBR's entries lie in front of its last two bytes). A compressed stream is read on from its header
// through whatever follows, so one counts as far in front of the room as the search holds covered bytes.
TEST(UncoveredRoom, FindsAHeaderWhoseSignatureACoveredRunBehindTheRoomHolds)
{
    const std::size_t before = 4096;
    const struct
    {
        std::string name;
        Bytes archive;
        /// Where the header's first field lies in the archive, and where its signature starts.
        std::size_t first;
        std::size_t signature;
        UncoveredArchive expected;
    } kinds[] = {
        {"a FAT boot sector", FatVolume(4096), 0, 510, UncoveredArchive::Fat},
        {"an ext superblock", ExtVolume(4096), 1024, 1080, UncoveredArchive::Ext},
        {"an ISO 9660 descriptor", Archive("payload.iso"), 0x8000, 0x8001, UncoveredArchive::Iso9660},
        {"an LHA header", Archive("payload.lzh"), 0, 2, UncoveredArchive::Lha},
        {"an NSIS installer's first header", NsisFirstHeader(), 0, 4, UncoveredArchive::Nsis},
    };
    for (const auto& kind : kinds)
    {
        // The room ends `reach` bytes into the header; the rest of the archive lies in a range of its own far behind.
        for (const std::size_t reach : {std::size_t{0}, std::size_t{1}, std::size_t{13}, kind.signature - kind.first})
        {
            const Bytes file = Embed(before, kind.archive, 1024);
            const RoomCase room{kind.name + " of which " + std::to_string(reach) + " bytes lie in the room",
                                file,
                                {{1000, before + kind.first + reach}, {before + kind.archive.size(), file.size()}},
                                reach == 0 ? UncoveredArchive::None : kind.expected,
                                true};
            EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        }
    }
    // A kind found at a fixed offset from its start counts where its start lies in covered bytes and its signature in
    // the room: its readers read its fields behind the signature, and what lies in front of it as nothing.
    const struct
    {
        std::string name;
        Bytes archive;
        std::size_t signature;
        UncoveredArchive expected;
    } fixed[] = {
        {"an HFS+ volume", Archive("payload.hfs"), 1024, UncoveredArchive::HfsPlus},
        {"an ISO 9660 image", Archive("payload.iso"), 0x8001, UncoveredArchive::Iso9660},
        {"Android logical partitions", Archive("payload.lp"), 4096, UncoveredArchive::LogicalPartitions},
        {"a FAT volume", FatVolume(4096), 510, UncoveredArchive::Fat},
    };
    for (const auto& kind : fixed)
    {
        const Bytes file = Embed(before, kind.archive, 1024);
        const RoomCase room{kind.name + " whose start lies in covered bytes",
                            file,
                            {{1000, 2000}, {before + kind.signature, file.size()}},
                            kind.expected,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    for (const std::size_t reach : {0, 1, 64})
    {
        const RoomCase room{"an MBR of whose entries " + std::to_string(reach) + " bytes lie in the room",
                            MasterBootRecord(4096),
                            {{0, 446 + reach}, {2048, 4096}},
                            reach == 0 ? UncoveredArchive::None : UncoveredArchive::MasterBootRecord,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    // Further in front, the bytes behind the header decide: of those that the file holds (0x5A), gzip's inflate as
    // fixed Huffman codes of literals on and on, and xz's read as the size of a block header (364 bytes), each running
    // on into the room; bzip2's hold no magic of the stream's end. zstd's first block header, of those bytes, is of a
    // byte repeated past the frame's window, which 7z and zstd -dc refuse: a frame whose block header lies in covered
    // bytes opens nothing, however close in front of the room.
    for (const auto& [name, header] : StreamHeaders())
    {
        for (const std::size_t covered : {header.size() - 1, header.size(), kStreamReachBefore, kStreamReachBefore + 1})
        {
            const Bytes file = Embed(before, header, 1024);
            const bool refused = name == "zstd" && covered >= header.size() + 1 + 3;
            const RoomCase room{"a " + name + " stream whose first " + std::to_string(covered) + " bytes are covered",
                                file,
                                {{1000, 2000}, {before + covered, file.size()}},
                                refused ? UncoveredArchive::None : UncoveredArchive::CompressedStream,
                                true};
            EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        }
    }
    // 7z takes a gzip stream's extra flags as 0, 2 or 4 alone, so chance bytes that start as one seldom make one.
    for (const std::uint8_t extraFlags : {1, 2, 3, 4, 5})
    {
        Bytes header = StreamHeaders().front().second;
        header[8] = extraFlags;
        const RoomCase room{"a gzip stream of extra flags " + std::to_string(extraFlags),
                            Embed(before, header, 1024),
                            {{before, before + 1024}},
                            extraFlags % 2 == 0 ? UncoveredArchive::CompressedStream : UncoveredArchive::None,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    // 7z reads a gzip stream's comment or name on through any bytes but a NUL, a comment of up to 65,535 bytes, so a
    // header further in front than the windows hold counts where its text runs on over covered bytes into the room.
    // Where the header ends in front of the room, deflate data follows that ends the stream at once.
    const struct
    {
        std::string name;
        std::uint8_t flags;
        /// The covered bytes behind the header, and where a NUL lies among them.
        std::size_t text;
        std::optional<std::size_t> nul;
        UncoveredArchive expected;
        /// Where the header ends among them, and an empty last block and the trailer follow.
        std::optional<std::size_t> ends = std::nullopt;
    } texts[] = {
        {"a comment", 0x10, 183, std::nullopt, UncoveredArchive::CompressedStream},
        {"a name", 0x08, 183, std::nullopt, UncoveredArchive::CompressedStream},
        {"a comment of 65,535 bytes ended by the last covered byte", 0x10, 65536, 65535,
         UncoveredArchive::CompressedStream},
        {"a comment already longer than 7z takes", 0x10, 65536, std::nullopt, UncoveredArchive::None},
        {"a comment that a covered NUL ends", 0x10, 1000, 500, UncoveredArchive::None, 501},
        {"a comment behind an extra field", 0x14, 183, std::nullopt, UncoveredArchive::None},
        {"no text", 0x00, 183, std::nullopt, UncoveredArchive::None, 0},
    };
    for (const auto& text : texts)
    {
        Bytes header = StreamHeaders().front().second;
        header[3] = text.flags;
        Bytes run(text.text, 0x5A);
        if (text.nul)
            run[*text.nul] = 0;
        if (text.ends)
        {
            run[*text.ends] = 0x03;
            run[*text.ends + 1] = 0x00;
        }
        header.insert(header.end(), run.begin(), run.end());
        const Bytes file = Embed(4096, header, 1024);
        const RoomCase room{"a gzip stream with " + text.name + " over the covered bytes in front of the room",
                            file,
                            {{1000, 2000}, {4096 + header.size(), file.size()}},
                            text.expected,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    // A header further in front whose own fields carry its reader on over the covered bytes into the room, in a file
    // that 7z does not recognise: a gzip extra field's subfield, a first block that stores the covered bytes as they
    // are, a zip member's data; and streams that end in the covered bytes, which the reader reads whole there.
    const auto le16 = [](std::size_t value) {
        return Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    };
    const auto joined = [](std::initializer_list<Bytes> pieces) {
        Bytes all;
        for (const Bytes& piece : pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        return all;
    };
    const Bytes gzip = StreamHeaders().front().second;
    Bytes extra = gzip;
    extra[3] = 0x04;
    const Bytes run(300, 0x5A);
    const Bytes stored{0x00};
    const Bytes last{0x01};
    const Bytes zstd{0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x68};
    const Bytes zstdSmallWindow{0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x00};
    const Bytes rawBlock{0x60, 0x09, 0x00}; // raw, not the last, 300 bytes
    // Deflate blocks Huffman-coded with the fixed codes, holding nothing but the end of the block: the last one, and
    // one that is not, behind which a stored block starts at the next byte.
    const Bytes fixedLast{0x03, 0x00};
    const Bytes fixedThenStored{0x02, 0x00};
    const Bytes trailer(8, 0);
    const Bytes reservedBlock{0x07, 0x00, 0x00};
    const Bytes local{'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes stream = gzip;
    for (int block = 0; block < 20; ++block)
        stream = joined({stream, stored, le16(65535), le16(0), Bytes(65535, 0x5A)});
    stream = joined({stream, last, le16(0), le16(0xFFFF), trailer});
    // A block that zlib wrote of zeros, Huffman-coded: its codes go on in zero bytes, each of which writes about a
    // thousand zeros.
    const Bytes zeros = joined({gzip,
                                {0xEC, 0xC1, 0x01, 0x01, 0x00, 0x00, 0x00, 0x80, 0x90, 0xFE, 0xAF, 0xEE, 0x08, 0x0A},
                                Bytes(200 << 10, 0)});
    // A data descriptor's flag, and a method of deflate behind it.
    Bytes described = local;
    described[6] = 0x08;
    Bytes deflated = described;
    deflated[8] = 0x08;
    // The compressed size's high half, the size, a name of one byte and no extra field.
    const Bytes localTail{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 'a'};
    const struct
    {
        std::string name;
        Bytes covered;
        UncoveredArchive expected;
    } carried[] = {
        {"a gzip extra field's subfield that jumps them", joined({extra, le16(1004), {'A', 'B'}, le16(1000), run}),
         UncoveredArchive::CompressedStream},
        {"a gzip extra field's subfield that leaves too little of the field behind it",
         joined({extra, le16(1005), {'A', 'B'}, le16(1000), run}), UncoveredArchive::None},
        {"a gzip stream's first block, stored", joined({gzip, stored, le16(300), le16(300 ^ 0xFFFF), run}),
         UncoveredArchive::CompressedStream},
        {"a gzip stream's stored block whose length's complement is wrong",
         joined({gzip, stored, le16(300), le16(300), run}), UncoveredArchive::None},
        {"a gzip stream that ends in front of the room", joined({gzip, last, le16(200), le16(200 ^ 0xFFFF), run}),
         UncoveredArchive::None},
        {"a zstd frame's first block, raw", joined({zstd, rawBlock, run}), UncoveredArchive::CompressedStream},
        {"a zstd frame's raw block larger than its window", joined({zstdSmallWindow, {0x60, 0x7D, 0x00}, run}),
         UncoveredArchive::None},
        {"a zip member's stored data", joined({local, {0xE8, 0x03}, localTail, run}), UncoveredArchive::ZipLocalHeader},
        {"a zip member's stored data that ends in front of the room", joined({local, {0x2B, 0x01}, localTail, run}),
         UncoveredArchive::None},
        // Block behind block, however far in front: a later stored block, behind a stored one or a Huffman-coded one,
        // and a zstd frame's later raw block, run on into the room; a block of zstd's reserved type, or a stream that
        // ends, in front of it, ends the reading.
        {"a gzip stream's second stored block",
         joined({gzip, stored, le16(300), le16(300 ^ 0xFFFF), run, last, le16(400), le16(400 ^ 0xFFFF), run}),
         UncoveredArchive::CompressedStream},
        {"a gzip stream's stored block behind a Huffman-coded one",
         joined({gzip, fixedThenStored, le16(400), le16(400 ^ 0xFFFF), run}), UncoveredArchive::CompressedStream},
        {"a gzip stream of a Huffman-coded block that ends in front of the room",
         joined({gzip, fixedLast, trailer, run}), UncoveredArchive::None},
        {"a zstd frame's second raw block", joined({zstd, rawBlock, run, rawBlock, run}),
         UncoveredArchive::CompressedStream},
        {"a zstd frame's block of the reserved type", joined({zstd, rawBlock, run, reservedBlock, run}),
         UncoveredArchive::None},
        // A stream of stored blocks of 1.3 MB that ends in front of the room costs what its bytes do; one whose few
        // bytes write a great deal costs what they do too, and runs on into the room.
        {"a gzip stream that ends in front of the room behind stored blocks of 1.3 MB", stream, UncoveredArchive::None},
        {"a gzip stream whose few bytes write a thousand times as many", zeros, UncoveredArchive::CompressedStream},
        // Behind a data descriptor, 7z copies a stored member up to the file's end and inflates a deflated one.
        {"a zip member stored behind a data descriptor", joined({described, {0, 0}, localTail, run}),
         UncoveredArchive::ZipLocalHeader},
        {"a zip member deflated behind a data descriptor that ends in front of the room",
         joined({deflated, {0, 0}, localTail, fixedLast, Bytes(16, 0), run}), UncoveredArchive::None},
        // 7z ends it at a descriptor of its size that a header follows, however far past the bytes held it lies.
        {"a zip member of 3 MiB stored behind a data descriptor that ends in front of the room",
         joined({described,
                 {0, 0},
                 localTail,
                 Bytes(3 << 20, 0x5A),
                 {'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0x30, 0},
                 {0, 0, 0x30, 0, 'P', 'K', 1, 2},
                 run}),
         UncoveredArchive::None},
    };
    for (const auto& header : carried)
    {
        const Bytes file = Embed(4096, header.covered, 1024);
        const RoomCase room{header.name + " over the covered bytes in front of the room",
                            file,
                            {{1000, 2000}, {4096 + header.covered.size(), file.size()}},
                            header.expected,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }

    // Streams of 20 MiB, longer than the pass holds at once, which it reads on through: one that ends in front of the
    // room, and one whose last block runs on into it, in a part and in a signed file's own covered bytes.
    Bytes longStream = gzip;
    for (int block = 0; block < 320; ++block)
        longStream = joined({longStream, stored, le16(65535), le16(0), Bytes(65535, 0x5A)});
    const Bytes intoRoom = joined({longStream, last, le16(400), le16(400 ^ 0xFFFF), run});
    longStream = joined({longStream, last, le16(0), le16(0xFFFF), trailer});
    for (const bool part : {true, false})
    {
        for (const auto& [name, covered, expected] :
             {std::tuple{"a gzip stream of 20 MiB that ends in front of the room", longStream, UncoveredArchive::None},
              std::tuple{"a gzip stream of 20 MiB whose last block runs on into the room", intoRoom,
                         UncoveredArchive::CompressedStream}})
        {
            const Bytes file = Embed(4096, covered, 1024);
            const RoomCase room{std::string(name) + (part ? " in a part" : " in a signed file"),
                                file,
                                {{4096 + covered.size(), file.size()}},
                                expected,
                                part};
            EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        }
    }

    // Behind a member of 1.3 MB that ends in covered bytes, 7z reads on to the next one, whatever its extra flags hold,
    // where its search for a first one takes only 0, 2 or 4 there: a next one whose stored block runs on into the room
    // counts, one that ends in front of it does not, nor one behind four zeros, at which 7z stops.
    Bytes next = gzip;
    next[8] = 0x01;
    const Bytes intoRoomNext = joined({next, stored, le16(400), le16(400 ^ 0xFFFF)});
    const Bytes hfs = Archive("payload.hfs");
    const Bytes hfsHead = joined({gzip, last, le16(1600), le16(1600 ^ 0xFFFF)});
    const Bytes hfsInMember = joined({hfsHead,
                                      Bytes(hfs.begin() + static_cast<std::ptrdiff_t>(hfsHead.size()),
                                            hfs.begin() + static_cast<std::ptrdiff_t>(hfsHead.size()) + 1600),
                                      trailer});
    const struct
    {
        std::string name;
        Bytes behind;
        UncoveredArchive expected;
    } members[] = {
        {"a gzip member whose stored block runs on into the room", intoRoomNext, UncoveredArchive::CompressedStream},
        {"a gzip member that ends in front of the room",
         joined({next, last, le16(200), le16(200 ^ 0xFFFF), Bytes(200, 0x5A), trailer}), UncoveredArchive::None},
        {"a gzip member behind four zeros, at which 7z stops", joined({Bytes(4, 0), intoRoomNext}),
         UncoveredArchive::None},
        // The pass walks that member no more, but an HFS+ volume that starts there, its boot blocks holding the
        // member's first bytes and its volume header the stored ones, is a header of another kind, whose catalogue
        // lies in the room.
        {"an HFS+ volume that starts where a gzip member does", hfsInMember, UncoveredArchive::HfsPlus},
    };
    for (const auto& member : members)
    {
        const Bytes covered = joined({stream, member.behind, run});
        const Bytes file = Embed(4096, covered, 1024);
        const RoomCase room{
            member.name + " behind a long one", file, {{4096 + covered.size(), file.size()}}, member.expected, true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }

    // A next member past 8 MiB behind a first one of 9 MiB that ends in covered bytes, its data running on into the
    // room. A bzip2 stream's, behind one whose end's magic and CRC lie there: 7z -tbzip2 and bzip2 -dc read it right
    // there, behind a stream that holds nothing too. An LHA member's header, behind one stored as it is: 7z, lhasa and
    // unar read it right behind the data. A zip's local header behind a stored entry: 7z reads it right behind the
    // data, and from a file's first byte bsdtar and unrar-free pass over any bytes in front of it up to a central
    // header's signature. Behind other bytes they stop.
    const Bytes bzip2End{0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};
    // A bzip2 stream of level 9 whose `blocks` blocks each have the ranges of bytes in use `ranges` and the maps
    // `maps`, two tables of the same whole prefix code, and `symbols` symbols that each add a byte, then the one that
    // ends the block.
    const auto bzip2Of = [](int blocks, std::uint32_t symbols, std::uint16_t ranges, std::vector<std::uint16_t> maps) {
        Bytes out{'B', 'Z', 'h', '9'};
        unsigned bits = 0;
        unsigned held = 0;
        const auto put = [&](std::uint64_t value, unsigned count) {
            for (unsigned bit = count; bit-- > 0;)
            {
                bits = (bits << 1) | static_cast<unsigned>((value >> bit) & 1);
                if (++held == 8)
                {
                    out.push_back(static_cast<std::uint8_t>(bits));
                    bits = 0;
                    held = 0;
                }
            }
        };
        std::size_t count = 2;
        for (const std::uint16_t map : maps)
            count += static_cast<std::size_t>(std::popcount(map));
        // The first `shorter` symbols' codes are a bit shorter than the rest's.
        const unsigned longest = static_cast<unsigned>(std::bit_width(count - 1));
        const std::size_t shorter = (std::size_t{1} << longest) - count;
        const auto codeOf = [&](std::size_t symbol) {
            return symbol < shorter ? std::pair{symbol, longest - 1}
                                    : std::pair{2 * shorter + symbol - shorter, longest};
        };
        const std::uint32_t selectors = (symbols + 1 + 49) / 50;
        for (int block = 0; block < blocks; ++block)
        {
            put(0x314159265359, 48);
            put(0, 32 + 1 + 24);
            put(ranges, 16);
            for (const std::uint16_t map : maps)
                put(map, 16);
            put(2, 3);
            put(selectors, 15);
            for (std::uint32_t selector = 0; selector < selectors; ++selector)
                put(0, 1);
            for (int table = 0; table < 2; ++table)
            {
                put(longest - (shorter > 0 ? 1 : 0), 5);
                for (std::size_t symbol = 0; symbol < count; ++symbol)
                {
                    if (symbol == shorter && shorter > 0)
                        put(0b10, 2);
                    put(0, 1);
                }
            }
            for (std::uint32_t symbol = 0; symbol < symbols; ++symbol)
                put(codeOf(2).first, codeOf(2).second);
            put(codeOf(count - 1).first, codeOf(count - 1).second);
        }
        put(0x177245385090, 48);
        put(0, 32);
        put(0, (8 - held) % 8);
        return out;
    };
    const Bytes longBzip2 = bzip2Of(42, 899000, 0x8000, {0xC000});
    const Bytes shortBzip2 = bzip2Of(1, 5000, 0x8000, {0xC000});
    const Bytes bzip2Head(shortBzip2.begin(), shortBzip2.begin() + 600);
    // A block whose map of the ranges in use and first two maps spell the end's magic, as its first bits behind the
    // pointer, which 7z and bzip2 -dc decode as a map.
    const Bytes spelled = bzip2Of(1, 5000, 0x1772, {0x4538, 0x5090, 1, 1, 1, 1, 1, 1});
    const Bytes lha = Archive("payload.lzh");
    const auto lhaHeader = [&](std::uint32_t packed) {
        std::string size(4, '\0');
        for (std::size_t at = 0; at < size.size(); ++at)
            size[at] = static_cast<char>(packed >> (8 * at));
        const Bytes changed = SpelledLha(lha, 7, size);
        return Bytes(changed.begin(), changed.begin() + 2 + changed[0]);
    };
    const Bytes longLha = joined({lhaHeader(9 << 20), Bytes(9 << 20, 0x5A)});
    const auto entry = [&](std::uint32_t size) {
        Bytes header = joined({local, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {'a'}});
        vyr::StoreLe<std::uint32_t>(header, 18, size);
        return header;
    };
    const Bytes longEntry = joined({entry(9 << 20), Bytes(9 << 20, 0x5A)});
    // A Zip64 entry whose sizes lie in its extra field, the original one first, behind a name of 65,535 bytes: the
    // extra field is read anew past the window that holds the fixed fields.
    const auto zip64Entry = [&](std::uint64_t compressed) {
        Bytes header = joined({local,
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               {0xFF, 0xFF, 0xFF, 0xFF},
                               {0xFF, 0xFF, 20, 0},
                               Bytes(0xFFFF, 'n'),
                               {1, 0, 16, 0},
                               Bytes(16, 0)});
        vyr::StoreLe<std::uint64_t>(header, header.size() - 16, 10);
        vyr::StoreLe<std::uint64_t>(header, header.size() - 8, compressed);
        return header;
    };
    // A member deflated, or compressed by bzip2, behind a data descriptor with its signature, its original size
    // `original`.
    const auto signedDescriptor = [&](std::uint32_t original, const Bytes& compressed) {
        Bytes descriptor{'P', 'K', 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        vyr::StoreLe<std::uint32_t>(descriptor, 8, static_cast<std::uint32_t>(compressed.size()));
        vyr::StoreLe<std::uint32_t>(descriptor, 12, original);
        Bytes header = deflated;
        header[8] = compressed.front() == 'B' ? 12 : 8;
        return joined({header, {0, 0}, localTail, compressed, descriptor});
    };
    // One whose stream the room cuts, with no descriptor in covered bytes.
    Bytes bzip2Cut = signedDescriptor(5000, bzip2Head);
    bzip2Cut.resize(bzip2Cut.size() - 16);
    // A member whose long stream, as zip writes one to a pipe, the zip walk decodes and the bzip2 kind's walk from its
    // magic takes the end of; with no descriptor behind the stream, at which the zip walk stops, and a next stream
    // there that 7z -tbzip2 reads on into the room.
    const Bytes longMember = signedDescriptor(5000, longBzip2);
    const Bytes longMemberStream(longMember.begin(), longMember.end() - 16);
    const struct
    {
        std::string name;
        std::size_t start;
        Bytes covered;
        UncoveredArchive expected;
    } nextMembers[] = {
        {"a bzip2 stream's next one right behind it", 4096, joined({longBzip2, bzip2Head}),
         UncoveredArchive::CompressedStream},
        {"a bzip2 stream's next one behind one that holds nothing", 4096,
         joined({longBzip2, {'B', 'Z', 'h', '9'}, bzip2End, bzip2Head}), UncoveredArchive::CompressedStream},
        {"a bzip2 stream's next one behind four zeros", 4096, joined({longBzip2, Bytes(4, 0), bzip2Head}),
         UncoveredArchive::None},
        {"a bzip2 stream whose block spells the end's magic in its map, cut by the room", 4096,
         Bytes(spelled.begin(), spelled.begin() + 600), UncoveredArchive::CompressedStream},
        {"a bzip2 stream whose block spells the end's magic in its map", 4096, spelled, UncoveredArchive::None},
        {"an LHA member's next header right behind it", 4096, joined({longLha, lhaHeader(2000)}),
         UncoveredArchive::Lha},
        {"an LHA member's next header behind four zeros", 4096, joined({longLha, Bytes(4, 0), lhaHeader(2000)}),
         UncoveredArchive::None},
        // A header of level 3 of size 0 and no data: lhasa and bsdtar stop there, unar reads it again and again.
        {"an LHA member's next header of level 3 of no size", 4096,
         joined({longLha, {4, 0, '-', 'l', 'h', '0', '-'}, Bytes(13, 0), {3, 0, 0, 0, 0, 0}, Bytes(6, 0)}),
         UncoveredArchive::None},
        {"a zip's next local header right behind it", 4096, joined({longEntry, entry(2000)}),
         UncoveredArchive::ZipLocalHeader},
        {"a zip's next local header behind four bytes", 4096, joined({longEntry, Bytes(4, 0x5A), entry(2000)}),
         UncoveredArchive::None},
        {"a zip's next local header behind four bytes at a file's start", 0,
         joined({longEntry, Bytes(4, 0x5A), entry(2000)}), UncoveredArchive::ZipLocalHeader},
        {"a zip's next local header behind a central header's signature at a file's start", 0,
         joined({longEntry, {'P', 'K', 1, 2}, entry(2000)}), UncoveredArchive::None},
        // Behind a deflated member's signed descriptor 7z and bsdtar read the next header 16 bytes on, though its
        // original size spells a local header's signature 12 bytes on.
        {"a zip's next local header behind a signed descriptor", 4096,
         joined({longEntry, signedDescriptor(180, fixedLast), entry(2000)}), UncoveredArchive::ZipLocalHeader},
        {"a zip's next local header behind a signed descriptor whose original size spells a local header's signature",
         4096, joined({longEntry, signedDescriptor(0x04034B50, fixedLast), entry(2000)}),
         UncoveredArchive::ZipLocalHeader},
        {"a zip's next local header that ends in front of the room behind a signed descriptor", 4096,
         joined({longEntry, signedDescriptor(180, fixedLast), entry(300)}), UncoveredArchive::None},
        // A member compressed by bzip2 behind a descriptor, as zip writes one to a pipe: 7z decodes its stream by its
        // blocks, and reads the next header behind the descriptor.
        {"a zip's next local header behind a member compressed by bzip2", 4096,
         joined({longEntry, signedDescriptor(5000, shortBzip2), entry(2000)}), UncoveredArchive::ZipLocalHeader},
        {"a zip's next local header that ends in front of the room behind a member compressed by bzip2", 4096,
         joined({longEntry, signedDescriptor(5000, shortBzip2), entry(300)}), UncoveredArchive::None},
        {"a zip member compressed by bzip2 whose stream runs on into the room", 4096, joined({longEntry, bzip2Cut}),
         UncoveredArchive::ZipLocalHeader},
        {"a zip member of a long bzip2 stream, and the next local header behind it, that end in front of the room",
         4096, joined({longMember, entry(300)}), UncoveredArchive::None},
        {"a zip member of a long bzip2 stream that a next stream follows, which runs on into the room", 4096,
         joined({longMemberStream, bzip2Head}), UncoveredArchive::CompressedStream},
        {"a zip's next Zip64 local header whose data runs on into the room", 4096,
         joined({longEntry, zip64Entry(3 << 20)}), UncoveredArchive::ZipLocalHeader},
        {"a zip's next Zip64 local header whose data ends in front of the room", 4096,
         joined({longEntry, zip64Entry(200)}), UncoveredArchive::None},
    };
    for (const auto& following : nextMembers)
    {
        const Bytes covered = joined({following.covered, run});
        const Bytes file = Embed(following.start, covered, 4096);
        const RoomCase room{
            following.name, file, {{following.start + covered.size(), file.size()}}, following.expected, true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
}

// A gzip stream of 256 MiB of zeros, as zlib's best compression makes it, a thousandth of that, costs what its bytes do
// however much they write, so that one such honest stream in front of the room holds nothing; ten headers whose
// comments run on over each other's to that one stream each walk it, and spend more than the checks may.
TEST(UncoveredRoom, WalksAHighlyCompressedStreamByWhatItReads)
{
    z_stream stream = {};
    ASSERT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes deflated(1 << 20);
    std::size_t made = 0;
    for (int megabyte = 0; megabyte <= 256; ++megabyte)
    {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = megabyte < 256 ? static_cast<uInt>(zeros.size()) : 0;
        for (;;)
        {
            stream.next_out = deflated.data() + made;
            stream.avail_out = static_cast<uInt>(deflated.size() - made);
            ASSERT_NE(deflate(&stream, megabyte < 256 ? Z_NO_FLUSH : Z_FINISH), Z_STREAM_ERROR);
            made = deflated.size() - stream.avail_out;
            if (stream.avail_out != 0)
                break;
            deflated.resize(2 * deflated.size());
        }
    }
    deflateEnd(&stream);
    deflated.resize(made);
    ASSERT_LT(deflated.size(), 300u << 10);
    // The trailer's CRC-32 and size, which the carry does not read, and bytes behind it up to the room.
    const Bytes trailer(8 + 64, 0x5A);
    // With a comment (flag 0x10) whose bytes run on to the NUL in front of the stream: a fixed header of no NUL.
    const Bytes header = test::FromHex("1F 8B 08 10 01 01 01 01 02 03");
    for (const std::size_t headers : {1, 10})
    {
        Bytes covered;
        for (std::size_t index = 0; index < headers; ++index)
            covered.insert(covered.end(), header.begin(), header.end());
        covered.push_back(0);
        covered.insert(covered.end(), deflated.begin(), deflated.end());
        covered.insert(covered.end(), trailer.begin(), trailer.end());
        const Bytes file = Embed(4096, covered, 1024);
        const RoomCase room{std::to_string(headers) + " gzip headers over a stream of 256 MiB of zeros",
                            file,
                            {{4096 + covered.size(), file.size()}},
                            headers == 1 ? UncoveredArchive::None : UncoveredArchive::CrowdedRoom,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
}

// An executable image's section table, a disk's block map, an ISO 9660 image's root directory and a disk's chunks that
// lie further behind their header in front of the room than the pass holds, 65 MiB on, are read on through the file, as
// are the lines of a uuencoded block of 65 MiB: an image, a disk or a block that ends there holds nothing, one whose
// last section, block, file, chunk or line runs on into the room counts. Many headers that name one table spend the
// checks' budget.
TEST(UncoveredRoom, ReadsTablesFarBehindTheirHeaderOnThroughTheFile)
{
    constexpr std::size_t kHeaderAt = 4096;
    constexpr std::size_t kFar = 65 << 20;
    // An ELF64 image's header whose section table of `sections` empty entries lies at `table` of the file.
    const auto elfHeader = [](std::size_t at, std::size_t table, std::uint16_t sections) {
        Bytes header = test::FromHex("7F 45 4C 46 02 01 01 00 00 00 00 00 00 00 00 00");
        header.resize(64, 0);
        vyr::StoreLe<std::uint16_t>(header, 16, 3);
        vyr::StoreLe<std::uint32_t>(header, 20, 1);
        vyr::StoreLe<std::uint64_t>(header, 40, table - at);
        vyr::StoreLe<std::uint16_t>(header, 52, 64);
        vyr::StoreLe<std::uint16_t>(header, 58, 64);
        vyr::StoreLe<std::uint16_t>(header, 60, sections);
        return header;
    };
    const auto elf = [&](bool intoRoom) {
        const std::size_t table = kHeaderAt + kFar;
        Bytes file(table + 64 * 16 + 8192, 0x5A);
        const Bytes header = elfHeader(kHeaderAt, table, 16);
        std::copy(header.begin(), header.end(), file.begin() + kHeaderAt);
        std::fill_n(file.begin() + table, 64 * 16, 0);
        // The last section: 100 bytes at the table's end, or across the room's start.
        vyr::StoreLe<std::uint64_t>(file, table + 64 * 15 + 24, 64 * 16 + kFar + (intoRoom ? 4096 - 50 : 0));
        vyr::StoreLe<std::uint64_t>(file, table + 64 * 15 + 32, 100);
        return file;
    };
    // An Android sparse image of a raw chunk of kFar bytes and a chunk of no data behind it, which ends in front of
    // the room or, stating more than its 12 bytes, runs on into it.
    const auto sparse = [&](bool intoRoom) {
        Bytes file(kHeaderAt + 28 + 12 + kFar + 12 + 8192, 0x5A);
        const Bytes header = test::FromHex("3A FF 26 ED 01 00 00 00 1C 00 0C 00 00 10 00 00");
        std::copy(header.begin(), header.end(), file.begin() + kHeaderAt);
        vyr::StoreLe<std::uint32_t>(file, kHeaderAt + 16, kFar / 4096 + 1);
        vyr::StoreLe<std::uint32_t>(file, kHeaderAt + 20, 2);
        vyr::StoreLe<std::uint32_t>(file, kHeaderAt + 24, 0);
        const std::size_t raw = kHeaderAt + 28;
        vyr::StoreLe<std::uint32_t>(file, raw, 0xCAC1);
        vyr::StoreLe<std::uint32_t>(file, raw + 4, kFar / 4096);
        vyr::StoreLe<std::uint32_t>(file, raw + 8, 12 + kFar);
        const std::size_t empty = raw + 12 + kFar;
        vyr::StoreLe<std::uint32_t>(file, empty, 0xCAC3);
        vyr::StoreLe<std::uint32_t>(file, empty + 4, 1);
        vyr::StoreLe<std::uint32_t>(file, empty + 8, intoRoom ? 12 + 8192 : 12);
        return file;
    };
    // A VDI disk whose block map of free blocks runs 65 MiB on, its last entry naming the first block behind the map,
    // in front of the room, or the second, which runs on into it.
    const auto vdi = [&](bool intoRoom) {
        constexpr std::size_t kMap = 512;
        constexpr std::size_t kBlocks = kFar / 4 + 16;
        constexpr std::size_t kData = kMap + kBlocks * 4;
        Bytes file(kHeaderAt + kData + (1 << 20) + 8192, 0x5A);
        Bytes header(kMap, 0);
        const Bytes magic = test::FromHex("7F 10 DA BE");
        std::copy(magic.begin(), magic.end(), header.begin() + 64);
        vyr::StoreLe<std::uint16_t>(header, 64 + 6, 1);
        vyr::StoreLe<std::uint32_t>(header, 64 + 8, 0x190);
        vyr::StoreLe<std::uint32_t>(header, 64 + 276, kMap);
        vyr::StoreLe<std::uint32_t>(header, 64 + 280, kData);
        vyr::StoreLe<std::uint32_t>(header, 64 + 296, 512);
        vyr::StoreLe<std::uint32_t>(header, 64 + 312, 1 << 20);
        vyr::StoreLe<std::uint32_t>(header, 64 + 320, kBlocks);
        std::copy(header.begin(), header.end(), file.begin() + kHeaderAt);
        std::fill_n(file.begin() + kHeaderAt + kMap, kBlocks * 4, 0xFF);
        vyr::StoreLe<std::uint32_t>(file, kHeaderAt + kData - 4, intoRoom ? 1 : 0);
        return file;
    };
    // An ISO 9660 image whose root directory lies 65 MiB on, its one file's data behind it, in front of the room or in
    // it.
    const auto iso = [&](bool intoRoom) {
        constexpr std::size_t kSector = 2048;
        constexpr std::size_t kRoot = (32768 + kFar) / kSector;
        Bytes file((kRoot + 2) * kSector + 8192, 0x5A);
        const Bytes standard = test::FromHex("43 44 30 30 31 01");
        for (const std::size_t at : {std::size_t{32768}, 32768 + kSector})
        {
            std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), kSector, 0);
            file[at] = at == 32768 ? 1 : 255;
            std::copy(standard.begin(), standard.end(), file.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        }
        vyr::StoreLe<std::uint16_t>(file, 32768 + 128, kSector);
        // The root's record in the descriptor, then its own and its file's in the directory.
        const auto record = [&](std::size_t at, std::size_t extent, std::size_t size, bool directory) {
            file[at] = 34;
            vyr::StoreLe<std::uint32_t>(file, at + 2, extent);
            vyr::StoreLe<std::uint32_t>(file, at + 10, size);
            file[at + 25] = directory ? 2 : 0;
            file[at + 32] = 1;
            file[at + 33] = directory ? 0 : 'A';
        };
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(kRoot * kSector), kSector, 0);
        record(32768 + 156, kRoot, kSector, true);
        record(kRoot * kSector, kRoot, kSector, true);
        record(kRoot * kSector + 34, intoRoom ? kRoot + 4 : kRoot + 1, 100, false);
        return file;
    };
    for (const auto& [name, file, expected] : {
             std::tuple{"an ELF image whose section table lies 65 MiB on", elf(false), UncoveredArchive::None},
             std::tuple{"an ELF image whose section table 65 MiB on names a section in the room", elf(true),
                        UncoveredArchive::ElfImage},
             std::tuple{"a VDI disk whose block map runs 65 MiB on", vdi(false), UncoveredArchive::None},
             std::tuple{"a VDI disk whose block map 65 MiB on names a block in the room", vdi(true),
                        UncoveredArchive::VirtualDisk},
             std::tuple{"an ISO 9660 image whose root directory lies 65 MiB on", iso(false), UncoveredArchive::None},
             std::tuple{"an ISO 9660 image whose root directory 65 MiB on names data in the room", iso(true),
                        UncoveredArchive::Iso9660},
             std::tuple{"a sparse image whose second chunk lies 65 MiB on", sparse(false), UncoveredArchive::None},
             std::tuple{"a sparse image whose second chunk 65 MiB on runs on into the room", sparse(true),
                        UncoveredArchive::VirtualDisk},
         })
    {
        const RoomCase room{name, file, {{file.size() - 4096, file.size()}}, expected};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    // A uuencoded block of 65 MiB of lines in a text file, ended by its last lines or running on into the room.
    for (const bool intoRoom : {false, true})
    {
        const std::string opening = "some text\nbegin 644 content.bin\n";
        const std::string line = "M" + std::string(60, 'A') + "\n";
        const std::string ending = intoRoom ? "" : "`\nend\nmore text\n";
        Bytes file(opening.begin(), opening.end());
        file.reserve(kFar + 2 * line.size() + ending.size() + 8192);
        while (file.size() < kFar)
            file.insert(file.end(), line.begin(), line.end());
        file.insert(file.end(), ending.begin(), ending.end());
        while (file.size() < kFar + ending.size() + 8192)
            file.insert(file.end(), line.begin(), line.end());
        const RoomCase room{intoRoom ? "a uuencoded block of 65 MiB that runs on into the room"
                                     : "a uuencoded block of 65 MiB that ends in front of the room",
                            file,
                            {{file.size() - 4096, file.size()}},
                            intoRoom ? UncoveredArchive::Uuencoded : UncoveredArchive::None,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
    // Headers 1 KiB apart that each name the same table of 65,535 empty sections, 4 MiB of entries behind them: one
    // walks it within the budget, as many spend more than the checks may.
    constexpr std::size_t kTable = 1 << 20;
    for (const std::size_t headers : {1, 200})
    {
        Bytes file(kTable + 65535 * 64 + 8192, 0);
        for (std::size_t index = 0; index < headers; ++index)
        {
            const std::size_t at = kHeaderAt + index * 1024;
            const Bytes header = elfHeader(at, kTable, 65535);
            std::copy(header.begin(), header.end(), file.begin() + at);
        }
        const RoomCase room{std::to_string(headers) + " ELF headers over one far table",
                            file,
                            {{file.size() - 4096, file.size()}},
                            headers == 1 ? UncoveredArchive::None : UncoveredArchive::CrowdedRoom};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
}

TEST(UncoveredRoom, FindsNothingInRealSignatures)
{
    std::vector<RoomCase> cases;
    // Signatures with nested signatures, timestamps and PKCS #9 counter-signatures, and whole catalogues. 7z opens each
    // image at its start, as the PE processor declares, and writes its certificate table out as CERTIFICATE.
    for (const char* name :
         {"fixtures/stamped.exe", "fixtures/nested.exe", "fixtures/ec-sha1.exe", "fixtures/expired-stamped-in-time.exe",
          "signatures/fixtures/countersigned.exe", "signatures/fixtures/token.exe"})
    {
        const Bytes image = Fixture(name);
        cases.push_back(
            {name, image, {CertificateTable(image)}, UncoveredArchive::None, false, {UncoveredArchive::PeImage}});
    }
    for (const char* name : {"fixtures/rsa-sha256.cab", "fixtures/ec-sha1.cab"})
    {
        const Bytes cabinet = Fixture(name);
        cases.push_back({name, cabinet, {CabinetSignature(cabinet)}, UncoveredArchive::None});
    }
    for (const char* name : {"signatures/fixtures/trusted.cat", "signatures/fixtures/cosigned.cat"})
    {
        const Bytes catalogue = Fixture(name);
        cases.push_back({name, catalogue, {{0, catalogue.size()}}, UncoveredArchive::None});
    }
    // The tags that installers downloaded from the web carry behind their signature.
    Bytes tagged = Fixture("fixtures/stamped.exe");
    const Bytes tag = test::ToBytes("tag\0\0campaign=example&lang=en&installer=stable\0\0\0");
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    cases.push_back({"a tag",
                     tagged,
                     {{CertificateTable(tagged).begin, tagged.size()}},
                     UncoveredArchive::None,
                     false,
                     {UncoveredArchive::PeImage}});

    // 7z writes a certificate table out as a file, which plain 7z searches for every kind it knows.
    for (const RoomCase& room : cases)
    {
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
        EXPECT_EQ(Find(room, true).archive, room.expected) << room.name;
    }
}

struct PartCase
{
    std::string name;
    Bytes file;
    std::vector<StreamSpan> ranges;
    /// The part that readers write out as a file, as spans of the file in its order.
    std::vector<StreamSpan> part;
    /// What the search finds with the part declared, and where; without it, it finds nothing.
    UncoveredArchive expected;
    std::uint64_t offset;
    /// Whether the file's own search finds it too, as its readers look that far into any file.
    bool inAnyFile = false;
};

/// The bytes of `archive` from `at` on, at `where` in `file`.
Bytes Placed(Bytes file, std::size_t where, const Bytes& archive, std::size_t at = 0)
{
    std::copy(archive.begin() + static_cast<std::ptrdiff_t>(at), archive.end(),
              file.begin() + static_cast<std::ptrdiff_t>(where));
    return file;
}

// A reader that writes a part out as a file (7z's CERTIFICATE of a PE image, an installer's signature stream, a Mach-O
// image's __LINKEDIT) hands plain 7z a file that it does not recognise, which it searches for every kind it knows,
// counting offsets from the part's first byte: so does the guard, in the room that lies in the part.
TEST(UncoveredRoom, SearchesAPartThatReadersWriteOutAsTheFileThatTheyWrite)
{
    const Bytes filler(64 << 10, 0xA5);
    const Bytes gzip = test::FromHex("1F 8B 08 00 00 00 00 00 00 03");
    const Bytes tar = Archive("payload.tar");
    // GNU cpio takes a header without magic at any byte, so the file's own search finds it; GNU tar takes one whose
    // checksum follows a tab, which GNU cpio does not, at the start of a file, and further in only where no block of
    // zeros stands in front of it.
    Bytes tarWithoutMagic = ChangedTar(tar, 257, std::string(8, '\0'));
    std::copy_backward(tarWithoutMagic.begin() + 148, tarWithoutMagic.begin() + 154, tarWithoutMagic.begin() + 155);
    tarWithoutMagic[148] = '\t';
    tarWithoutMagic[155] = 0;
    const Bytes lha = Archive("payload.lzh");
    const Bytes headlessRar = Archive("headless.rar");
    const std::size_t beyondLha = 9 << 20;
    const Bytes cabinet = Archive("payload.cab");
    const Bytes arj = Archive("payload.arj");
    const std::size_t farPartAt = 4096;
    const std::size_t nineMiB = 9 << 20;
    const std::size_t seventeenMiB = 17 << 20;
    const Bytes farPart(farPartAt + seventeenMiB + 4096, 0xA5);
    const Bytes xarWrapping = test::FromHex("78 61 72 21 00 1C 00 01 FF FF FF FF FF FF FF EC 00 00 00 00 00 00 00 64 "
                                            "00 00 00 01");
    const std::vector<PartCase> cases = {
        // 7z told the type finds a gzip stream in any file, so the file's own search finds it too.
        {"a gzip stream in the part",
         Placed(filler, 20000, gzip),
         {{16384, 32768}},
         {{16384, 32768}},
         UncoveredArchive::CompressedStream,
         20000,
         true},
        // As an installer's stream lies in sectors in any order.
        {"a gzip stream over two spans of the part that lie apart",
         Placed(Placed(filler, 30100, Bytes(gzip.begin(), gzip.begin() + 2)), 20000, gzip, 2),
         {{20000, 20100}, {30000, 30102}},
         {{30000, 30102}, {20000, 20100}},
         UncoveredArchive::CompressedStream,
         30100},
        {"a tar header without magic at the start of the part",
         Placed(Placed(filler, 16384 - 512, Bytes(512, 0)), 16384, tarWithoutMagic),
         {{16384, 32768}},
         {{16384, 32768}},
         UncoveredArchive::Tar,
         16384},
        // bsdtar, unrar-free and unar take a RAR block without a main header 64 KiB into a file that starts as an
        // executable: the part does (a certificate table whose first length reads "MZ"); in the file it lies further
        // than any of them looks.
        {"a RAR block without main header 64 KiB into a part that starts as an executable",
         Placed(Placed(Bytes(0xB0000, 0xA5), 0x80008, Executable(Bytes(2, 0))), 0x90008, headlessRar),
         {{0x80008, 0xB0000}},
         {{0x80008, 0xB0000}},
         UncoveredArchive::Rar,
         0x90008},
        {"an LHA header 8 MiB into the file but not into the part",
         Placed(Bytes(beyondLha + 4096, 0xA5), beyondLha, lha),
         {{beyondLha - 4096, beyondLha + 4096}},
         {{beyondLha - 4096, beyondLha + 4096}},
         UncoveredArchive::Lha,
         beyondLha},
        // A header whose member runs from covered bytes on into the room counts as far into the part as its readers
        // look: cabextract anywhere, arj in the first 16 MiB, 7z in the first 8 MiB; the first two so in any file.
        {"a cabinet 9 MiB into the part whose data runs on into the room",
         Placed(farPart, farPartAt + nineMiB, cabinet),
         {{farPartAt + nineMiB + 0x50 + 10, farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::Cabinet,
         farPartAt + nineMiB,
         true},
        {"a cabinet 17 MiB into the part whose data runs on into the room",
         Placed(farPart, farPartAt + seventeenMiB, cabinet),
         {{farPartAt + seventeenMiB + 0x50 + 10, farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::Cabinet,
         farPartAt + seventeenMiB,
         true},
        {"a cabinet 17 MiB into the part that ends in front of the room",
         Placed(farPart, farPartAt + seventeenMiB, cabinet),
         {{farPartAt + seventeenMiB + cabinet.size(), farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::None,
         0},
        {"an ARJ archive 9 MiB into the part whose data runs on into the room",
         Placed(farPart, farPartAt + nineMiB, arj),
         {{farPartAt + nineMiB + arj.size() - 9, farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::Arj,
         farPartAt + nineMiB,
         true},
        {"an ARJ archive 17 MiB into the part, further than arj looks",
         Placed(farPart, farPartAt + seventeenMiB, arj),
         {{farPartAt + seventeenMiB + arj.size() - 9, farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::None,
         0},
        {"an LHA header 9 MiB into the part, further than 7z looks",
         Placed(farPart, farPartAt + nineMiB, lha),
         {{farPartAt + nineMiB + lha.size() - 5, farPart.size()}},
         {{farPartAt, farPart.size()}},
         UncoveredArchive::None,
         0},
        {"a gzip stream in room outside the part",
         Placed(filler, 40000, gzip),
         {{16384, 48000}},
         {{16384, 32768}},
         UncoveredArchive::CompressedStream,
         40000,
         true},
        {"a gzip stream in the part, but in bytes that a signature covers",
         Placed(filler, 20000, gzip),
         {{16384, 19990}},
         {{16384, 32768}},
         UncoveredArchive::None,
         0},
        {"a gzip stream in a part that is the whole file",
         Placed(filler, 20000, gzip),
         {{16384, 32768}},
         {{0, filler.size()}},
         UncoveredArchive::CompressedStream,
         20000,
         true},
        {"a gzip stream in a part that reaches past the file",
         Placed(filler, 20000, gzip),
         {{16384, 32768}},
         {{16384, 1 << 20}},
         UncoveredArchive::CompressedStream,
         20000,
         true},
        // A XAR header at the part's start whose table's size, added to the header's, wraps: the table runs past any
        // file, and counts as running on into the room.
        {"a XAR header whose table's size wraps, at the start of the part",
         Placed(filler, 16384, xarWrapping),
         {{16384 + 1000, 32768}},
         {{16384, 32768}},
         UncoveredArchive::Xar,
         16384},
    };
    for (const PartCase& room : cases)
    {
        UncoveredRoom uncovered;
        for (const StreamSpan& range : room.ranges)
            uncovered.AddRange(range.begin, range.end - range.begin);
        EXPECT_EQ(FindAsHashed(uncovered, room.file, room.ranges, room.name).archive,
                  room.inAnyFile ? room.expected : UncoveredArchive::None)
            << room.name;

        uncovered.AddFilePart(vyr::vector_t<StreamSpan>(room.part.begin(), room.part.end()));
        const UncoveredFinding finding = FindAsHashed(uncovered, room.file, room.ranges, room.name);
        EXPECT_EQ(finding.archive, room.expected) << room.name;
        EXPECT_EQ(finding.offset, room.offset) << room.name;
    }
}

// Volumes and help files that 7z finds anywhere in a file that it does not recognise, each as 7z takes it and with one
// field changed so that 7z writes nothing: found at any byte, in a part and in a signed file's room alike, as 7z told
// the kind's type searches any file.
TEST(UncoveredRoom, FindsTheVolumesThatSevenZipFindsInAPart)
{
    const auto changed = [](Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const Bytes hfs = Archive("payload.hfs");
    const Bytes hfsx = changed(hfs, 1024, {'H', 'X', 0, 5});
    const Bytes lp = Archive("payload.lp");
    const Bytes chm = Archive("payload.chm");
    const Bytes apm = Archive("payload.apm");
    // A UEFI capsule: its GUID, a header of 28 bytes, flags and a size of 92 bytes, whose body 7z writes out.
    Bytes capsule =
        test::FromHex("B9 82 91 53 B5 AB 91 43 B6 9A E3 A9 43 F7 2F CC 1C 00 00 00 00 00 00 00 5C 00 00 00");
    capsule.resize(92, 0x5A);
    const Bytes universal = Archive("payload.fat");
    const Bytes rpm = Archive("payload.rpm");
    // The headers of the file systems and archives that 7z finds in a part, with their fields as their tools write
    // them: a squashfs superblock of version 4 (blocks of 128 KiB, zlib, 96 bytes used), a cramfs superblock of the
    // second version, a WIM header of version 1.13, a XAR header whose table is 256 bytes, an ext2 superblock of 1 KiB
    // blocks, and a firmware volume of 512 bytes whose header's words sum to zero.
    Bytes squashfs =
        test::FromHex("68 73 71 73 02 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 01 00 11 00 00 00 01 00 "
                      "04 00 00 00 00 00 00 00 00 00 00 00 60 00 00 00 00 00 00 00");
    squashfs.resize(96, 0);
    Bytes cramfs = test::FromHex("45 3D CD 28 00 10 00 00 03 00 00 00 00 00 00 00");
    cramfs.resize(64, 0);
    cramfs = Spelled(cramfs, 16, "Compressed ROMFS");
    cramfs[44] = 2;
    Bytes wim = test::FromHex("4D 53 57 49 4D 00 00 00 D0 00 00 00 00 0D 01 00");
    wim.resize(208, 0);
    wim[40] = wim[42] = 1;
    Bytes xar = test::FromHex("78 61 72 21 00 1C 00 01 00 00 00 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 01");
    xar.resize(28 + 256, 0x5A);
    Bytes ext(2048, 0);
    for (const auto& [at, value] : std::initializer_list<std::pair<std::size_t, std::uint32_t>>{
             {0, 16}, {4, 128}, {12, 0x68}, {16, 4}, {20, 1}, {32, 0x2000}, {36, 0x2000}, {40, 16}, {76, 1}, {84, 11}})
        vyr::StoreLe<std::uint32_t>(ext, 1024 + at, value);
    ext[1080] = 0x53;
    ext[1081] = 0xEF;
    const auto summed = [](Bytes header) {
        vyr::StoreLe<std::uint16_t>(header, 50, 0);
        std::uint16_t sum = 0;
        for (std::size_t at = 0; at < 72; at += 2)
            sum = static_cast<std::uint16_t>(sum + vyr::LoadLe<std::uint16_t>(header, at));
        vyr::StoreLe<std::uint16_t>(header, 50, static_cast<std::uint16_t>(-sum));
        return header;
    };
    Bytes firmwareVolume(16, 0);
    const Bytes volumeHeader = test::FromHex("78 E5 8C 8C 3D 8A 1C 4F 99 35 89 61 85 C3 2D D3 00 02 00 00 00 00 00 00 "
                                             "5F 46 56 48 FF FE 04 00 48 00 00 00 00 00 00 02 01 00 00 00 00 02 00 00");
    firmwareVolume.insert(firmwareVolume.end(), volumeHeader.begin(), volumeHeader.end());
    firmwareVolume.resize(72, 0);
    firmwareVolume.resize(512, 0xFF);
    firmwareVolume = summed(firmwareVolume);
    struct VolumeCase
    {
        std::string name;
        Bytes volume;
        UncoveredArchive expected;
        /// What the readers take at the start of a file, where that differs.
        std::optional<UncoveredArchive> atStart = std::nullopt;
    };
    const std::vector<VolumeCase> cases = {
        {"HFS+", hfs, UncoveredArchive::HfsPlus},
        {"HFSX", hfsx, UncoveredArchive::HfsPlus},
        {"HFS+ with HFSX's version", changed(hfs, 1026, {0, 5}), UncoveredArchive::None},
        {"HFS+ of more than 2^30 files", changed(hfs, 1024 + 32, {0x40, 0, 0, 1}), UncoveredArchive::None},
        {"HFS+ of more than 2^29 folders", changed(hfs, 1024 + 36, {0x20, 0, 0, 1}), UncoveredArchive::None},
        {"HFS+ whose catalogue ends past its blocks", changed(hfs, 1024 + 44, {0, 0, 0, 1}), UncoveredArchive::None},
        {"HFS+ whose catalogue's extents do not add up", changed(hfs, 1024 + 300, {0, 0, 0, 1}),
         UncoveredArchive::None},
        {"HFS+ whose catalogue is longer than its blocks", changed(hfs, 1024 + 272, {0, 0, 0, 1}),
         UncoveredArchive::None},
        {"logical partitions", lp, UncoveredArchive::LogicalPartitions},
        // The geometry's copy, 4096 bytes behind it, is changed alike: it is the geometry of a volume 4096 bytes on.
        {"logical partitions whose geometry's SHA-256 fails",
         changed(changed(lp, 4096 + 8, {static_cast<std::uint8_t>(~lp[4104])}), 8192 + 8,
                 {static_cast<std::uint8_t>(~lp[4104])}),
         UncoveredArchive::None},
        {"logical partitions whose geometry is of another size", changed(changed(lp, 4096 + 4, {53}), 8192 + 4, {53}),
         UncoveredArchive::None},
        {"compiled HTML help", chm, UncoveredArchive::HelpFile},
        {"compiled HTML help of version 2", changed(chm, 4, {2}), UncoveredArchive::None},
        {"compiled HTML help with 2 at 12", changed(chm, 12, {2}), UncoveredArchive::None},
        // 7z tries a Help 2 header at any byte of such a part; no file of that form that it opens is known, so the
        // signature alone counts.
        {"a Help 2 header", Spelled(Bytes(64, 0), 0, std::string_view("ITOLITLS\1\0\0\0\x28\0\0\0", 16)),
         UncoveredArchive::HelpFile},
        {"a Help 2 header of version 2", Spelled(Bytes(64, 0), 0, std::string_view("ITOLITLS\2\0\0\0\x28\0\0\0", 16)),
         UncoveredArchive::None},
        {"Apple partition map", apm, UncoveredArchive::ApplePartitionMap},
        {"Apple partition map of 8 KiB blocks", changed(apm, 2, {0x20, 0}), UncoveredArchive::None},
        {"Apple partition map with data at 12", changed(apm, 12, {1}), UncoveredArchive::None},
        {"Apple partition map without its entry", changed(apm, 512, {'P', 'N'}), UncoveredArchive::None},
        {"Apple partition map whose entries state other counts", changed(apm, 1024 + 7, {3}), UncoveredArchive::None},
        {"UEFI capsule", capsule, UncoveredArchive::FirmwareCapsule},
        {"UEFI capsule of a header shorter than 28 bytes", changed(capsule, 16, {27}), UncoveredArchive::None},
        {"UEFI capsule of a body shorter than 56 bytes", changed(capsule, 24, {28 + 55}), UncoveredArchive::None},
        {"UEFI capsule that runs past the file", changed(capsule, 24, {0x5D, 2}), UncoveredArchive::None},
        {"universal binary", universal, UncoveredArchive::UniversalBinary, UncoveredArchive::None},
        {"universal binary of seven images", changed(universal, 7, {7}), UncoveredArchive::None},
        {"universal binary of a CPU type above 2^24", changed(universal, 8, {2}), UncoveredArchive::None},
        {"universal binary of a subtype above 255", changed(universal, 14, {1}), UncoveredArchive::None},
        {"universal binary whose image is aligned to 2^32", changed(universal, 27, {32}), UncoveredArchive::None},
        {"RPM package whose payload LZMA compresses", rpm, UncoveredArchive::Rpm},
        {"RPM package of major version 2", changed(rpm, 4, {2}), UncoveredArchive::None},
        // unar takes a package of any type at the start of a file.
        {"RPM package of a third type", changed(rpm, 7, {2}), UncoveredArchive::None, UncoveredArchive::Rpm},
        // bsdtar takes a package whose signature is of any type at the start of a file.
        {"RPM package whose signature is of another type", changed(rpm, 79, {4}), UncoveredArchive::None,
         UncoveredArchive::Rpm},
        {"RPM package without the signature header's magic", changed(rpm, 96, {0x8F}), UncoveredArchive::None},
        {"Apple partition map whose entry runs past 32 bits", changed(apm, 512 + 12, {0xFF, 0xFF, 0xFF, 0xFF}),
         UncoveredArchive::None},
        {"squashfs", squashfs, UncoveredArchive::Squashfs},
        {"squashfs of major version 5", changed(squashfs, 28, {5}), UncoveredArchive::None},
        {"squashfs of major version 3, laid out otherwise", changed(squashfs, 28, {3}), UncoveredArchive::Squashfs},
        {"squashfs compressed with LZ4", changed(squashfs, 20, {5}), UncoveredArchive::None},
        {"squashfs with the check flag", changed(squashfs, 24, {4}), UncoveredArchive::None},
        {"squashfs of blocks other than their log says", changed(squashfs, 22, {16}), UncoveredArchive::None},
        {"cramfs", cramfs, UncoveredArchive::Cramfs},
        {"cramfs of the second version with flag 0x8000", changed(cramfs, 9, {0x80}), UncoveredArchive::None},
        {"cramfs of the second version of no size", changed(cramfs, 4, {0, 0}), UncoveredArchive::None},
        {"cramfs of the second version of more than 2^19 files", changed(cramfs, 44, {1, 0, 8}),
         UncoveredArchive::None},
        {"cramfs of the first version of no size", changed(changed(cramfs, 4, {0, 0}), 8, {2}),
         UncoveredArchive::Cramfs},
        {"WIM", wim, UncoveredArchive::Wim},
        {"WIM, the second part of two", changed(wim, 40, {2, 0, 2}), UncoveredArchive::None},
        {"WIM of a header of 209 bytes", changed(wim, 8, {0xD1}), UncoveredArchive::None},
        {"WIM compressed by no compressor that it names", changed(wim, 16, {2}), UncoveredArchive::None},
        {"WIM of chunks of 2 KiB", changed(wim, 20, {0, 8}), UncoveredArchive::None},
        {"WIM of version 1.12, laid out otherwise", changed(wim, 13, {0x0C}), UncoveredArchive::Wim},
        {"XAR", xar, UncoveredArchive::Xar},
        // unar takes any version, and a header of any size, at the start of a file; 7z neither.
        {"XAR of version 2", changed(xar, 7, {2}), UncoveredArchive::None, UncoveredArchive::Xar},
        {"XAR of a header of 65 bytes", changed(xar, 5, {65}), UncoveredArchive::None, UncoveredArchive::Xar},
        {"XAR whose table inflates to more than 1,032 times its size", changed(xar, 21, {0x10}),
         UncoveredArchive::None},
        {"ext2", ext, UncoveredArchive::Ext},
        {"ext2 of as many free inodes as inodes", changed(ext, 1024 + 16, {16}), UncoveredArchive::None},
        {"ext2 of clusters of another size", changed(ext, 1024 + 28, {1}), UncoveredArchive::None},
        {"ext2 whose files start at inode 10", changed(ext, 1024 + 84, {10}), UncoveredArchive::None},
        {"firmware volume", firmwareVolume, UncoveredArchive::FirmwareVolume},
        {"firmware volume whose checksum fails",
         changed(firmwareVolume, 50, {static_cast<std::uint8_t>(firmwareVolume[50] ^ 1)}), UncoveredArchive::None},
        {"firmware volume that runs past the file", summed(changed(firmwareVolume, 33, {0x10})),
         UncoveredArchive::None},
    };
    for (const VolumeCase& volume : cases)
    {
        for (const std::size_t at : {std::size_t{0}, std::size_t{4099}})
        {
            const Bytes file = Embed(at, volume.volume, 512);
            filesystem_services::detail::MemoryStreamReader reader(file);
            UncoveredRoom uncovered;
            uncovered.AddRange(0, file.size());
            UncoveredFinding finding;
            ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << volume.name;
            const UncoveredArchive expected = at == 0 ? volume.atStart.value_or(volume.expected) : volume.expected;
            EXPECT_EQ(finding.archive, expected) << volume.name << " in a signed file's room at " << at;

            uncovered.AddFilePart(0, file.size());
            ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << volume.name;
            EXPECT_EQ(finding.archive, expected) << volume.name << " at " << at;
            if (expected != UncoveredArchive::None)
            {
                EXPECT_EQ(finding.offset, at) << volume.name;
            }
        }
    }
}

// 7z told -tntfs or -tppmd finds an NTFS boot sector or a PPMd header in any file, so both count in a signed file's
// room as in a part; with a field that 7z refuses, in neither.
TEST(UncoveredRoom, FindsNtfsAndPpmdHeadersInEveryRoom)
{
    const auto changed = [](Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    // A boot sector as mkntfs writes one for a volume of 64 KiB of clusters of 4 KiB, its table at cluster 4.
    Bytes ntfs = test::FromHex("EB 52 90 4E 54 46 53 20 20 20 20 00 02 08 00 00 00 00 00 00 00 F8");
    ntfs.resize(40, 0);
    for (const std::uint8_t byte : {0x7F, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0})
        ntfs.push_back(byte);
    ntfs.resize(64, 0);
    ntfs.push_back(0xF6);
    ntfs.resize(510, 0);
    ntfs.push_back(0x55);
    ntfs.push_back(0xAA);
    ntfs.resize(64 << 10, 0);
    // A PPMd header of variant I, order 6, 16 MiB, that names "a.txt", and the stream behind it.
    Bytes ppmd = test::FromHex("8F AF AC 84 00 00 00 00 F5 80 05 00 00 00 00 00 61 2E 74 78 74");
    ppmd.resize(ppmd.size() + 0x300, 0);
    const struct
    {
        std::string name;
        Bytes header;
        UncoveredArchive expected;
    } cases[] = {
        {"NTFS", ntfs, UncoveredArchive::Ntfs},
        {"NTFS of a near jump", changed(ntfs, 0, {0xE9}), UncoveredArchive::Ntfs},
        {"NTFS of 1024 bytes a sector", changed(ntfs, 11, {0, 4}), UncoveredArchive::None},
        {"NTFS of another media byte", changed(ntfs, 21, {0xF0}), UncoveredArchive::None},
        {"NTFS with a FAT's reserved sectors", changed(ntfs, 14, {1}), UncoveredArchive::None},
        {"NTFS of more clusters than the file holds", changed(ntfs, 40, {0x08, 0x01}), UncoveredArchive::None},
        {"NTFS whose table is at its boot sector", changed(ntfs, 48, {0}), UncoveredArchive::None},
        {"PPMd", ppmd, UncoveredArchive::Ppmd},
        {"PPMd of variant H", changed(ppmd, 9, {0x70}), UncoveredArchive::Ppmd},
        {"PPMd of variant G", changed(ppmd, 9, {0x60}), UncoveredArchive::None},
        {"PPMd of order 1", changed(ppmd, 8, {0xF0}), UncoveredArchive::None},
        {"PPMd of restore method 1", changed(ppmd, 11, {0x40}), UncoveredArchive::Ppmd},
        {"PPMd of restore method 2", changed(ppmd, 11, {0x80}), UncoveredArchive::None},
        {"PPMd of a name of 512 bytes", changed(ppmd, 10, {0x00, 0x02}), UncoveredArchive::Ppmd},
        {"PPMd of a name of 513 bytes", changed(ppmd, 10, {0x01, 0x02}), UncoveredArchive::None},
    };
    for (const auto& kind : cases)
    {
        const Bytes file = Embed(4099, kind.header, 0);
        filesystem_services::detail::MemoryStreamReader reader(file);
        UncoveredRoom uncovered;
        uncovered.AddRange(64, file.size() - 64);
        UncoveredFinding finding;
        ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << kind.name;
        EXPECT_EQ(finding.archive, kind.expected) << kind.name << " in a signed file's room";
        uncovered.AddFilePart(0, file.size());
        ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << kind.name;
        EXPECT_EQ(finding.archive, kind.expected) << kind.name << " in a part";
    }
}

// A volume whose alternate header lies in covered bytes behind its primary one, the primary's catalogue of a node
// size or of a length that no catalogue has: the search reads it as it reads a candidate's, without dividing by the
// node size or reading past the catalogue.
TEST(UncoveredRoom, ReadsThePrimaryCatalogueOfAnAlternateHeaderAsACandidatesOne)
{
    constexpr std::size_t kVolume = 8192;
    constexpr std::size_t kVolumeSize = 64 << 10;
    const auto volume = [](std::uint32_t catalogueBlocks, std::uint16_t nodeSize) {
        Bytes header(512, 0);
        const auto put = [&header](std::size_t at, std::uint64_t value, std::size_t size) {
            for (std::size_t index = 0; index < size; ++index)
                header[at + index] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - index)));
        };
        put(0, 0x482B0004, 4);                  // "H+", version 4
        put(40, 4096, 4);                       // the block size
        put(44, kVolumeSize / 4096, 4);         // the count of blocks
        put(272, catalogueBlocks * 4096ULL, 8); // the catalogue's length
        put(284, catalogueBlocks, 4);           // and its count of blocks
        put(288, 2, 4);                         // its first extent: block 2
        put(292, catalogueBlocks, 4);
        Bytes file(81000, 0);
        std::copy(header.begin(), header.end(), file.begin() + kVolume + 1024);
        std::copy(header.begin(), header.end(), file.begin() + kVolume + kVolumeSize - 1024);
        const std::size_t node = kVolume + 2 * 4096;
        file[node + 8] = 1; // a header node
        file[node + 32] = static_cast<std::uint8_t>(nodeSize >> 8);
        file[node + 33] = static_cast<std::uint8_t>(nodeSize);
        return file;
    };
    const struct
    {
        std::string name;
        Bytes file;
    } cases[] = {
        {"a node size of 0", volume(1, 0)},
        {"a node size of 1", volume(1, 1)},
        {"a node size of 2", volume(1, 2)},
        {"a catalogue of no blocks", volume(0, 512)},
    };
    for (const auto& volumeCase : cases)
    {
        filesystem_services::detail::MemoryStreamReader reader(volumeCase.file);
        UncoveredRoom uncovered;
        uncovered.AddRange(80000, volumeCase.file.size() - 80000);
        UncoveredFinding finding;
        EXPECT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << volumeCase.name << " in a signed file's room";
        uncovered.AddFilePart(0, volumeCase.file.size());
        EXPECT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << volumeCase.name << " in a part";
    }
}

// On a catalogue's verdict, the part is searched in the room that the catalogue leaves, as a member's certificate
// table is.
TEST(UncoveredRoom, SearchesAPartInTheRoomOfTheVerdict)
{
    const Bytes file = Placed(Bytes(64 << 10, 0xA5), 20000, test::FromHex("1F 8B 08 00 00 00 00 00 00 03"));
    UncoveredRoom uncovered;
    uncovered.AddCatalogueRange(16384, 16384);
    uncovered.AddFilePart(16384, 16384);
    filesystem_services::detail::MemoryStreamReader reader(file);
    UncoveredFinding finding;
    ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK);
    EXPECT_EQ(finding.archive, UncoveredArchive::None);
    ASSERT_EQ(uncovered.Find(reader, true, finding), vyr::sOK);
    EXPECT_EQ(finding.archive, UncoveredArchive::CompressedStream);
}

/// A part that decodes to fixed bytes, or to nothing that the readers would write; one that is `held` hands its bytes
/// out in place.
class DecodedPart final : public filesystem_services::IEncodedPart
{
public:
    DecodedPart(std::uint64_t origin, std::optional<Bytes> content, bool held = false)
        : origin_(origin), content_(std::move(content)), held_(held)
    {}

    std::uint64_t Origin() const override { return origin_; }
    vyr::result_t Decode(IStreamReader&, std::uint64_t limit, vyr::Bytes& content) const override
    {
        if (!content_ || content_->size() > limit)
            return vyr::sFalse;
        content.assign(content_->begin(), content_->end());
        return vyr::sOK;
    }
    std::optional<vyr::ByteRange> Held() const override
    {
        return held_ && content_ ? std::optional(vyr::ByteRange(*content_)) : std::nullopt;
    }

private:
    std::uint64_t origin_;
    std::optional<Bytes> content_;
    bool held_;
};

// What a part decodes to is searched whole for every kind that 7z finds in it, and a finding there is named by where
// the part starts; a part that cannot be decoded as readers decode it is a finding of its own. A catalogue's digest
// covers the bytes that the part decodes from. A tar header without magic further in is taken by GNU cpio alone, given
// the file itself, not a part that another reader wrote out of it. A part that holds what it decodes to already is
// searched alike.
TEST(UncoveredRoom, SearchesWhatAPartDecodesTo)
{
    const Bytes file(4096, 0xA5);
    const Bytes gzip = Placed(Bytes(1000, 'x'), 300, test::FromHex("1F 8B 08 00 00 00 00 00 00 03"));
    const Bytes v7 = ChangedTar(Archive("payload.tar"), 257, std::string(8, '\0'));
    filesystem_services::detail::MemoryStreamReader reader(file);
    struct DecodedCase
    {
        const char* name;
        std::optional<Bytes> content;
        UncoveredArchive expected;
    };
    for (const auto& [name, content, expected] : std::initializer_list<DecodedCase>{
             {"text", Bytes(1000, 'x'), UncoveredArchive::None},
             {"a compressed stream inside", gzip, UncoveredArchive::CompressedStream},
             {"a zip inside", Embed(100, Archive("payload.zip"), 100), UncoveredArchive::ZipEndRecord},
             {"a tar header without magic at the start", Embed(0, v7, 100), UncoveredArchive::Tar},
             {"a tar header without magic further in", Embed(4097, v7, 100), UncoveredArchive::None},
             {"not decodable", std::nullopt, UncoveredArchive::UndecodedPart},
             {"larger than the search decodes", Bytes((16 << 20) + 1, 'x'), UncoveredArchive::UndecodedPart}})
    {
        for (const bool held : {false, true})
        {
            UncoveredRoom uncovered;
            uncovered.AddEncodedPart(std::make_shared<DecodedPart>(1234, content, held));
            UncoveredFinding finding;
            ASSERT_EQ(uncovered.Find(reader, false, finding), vyr::sOK) << name << held;
            EXPECT_EQ(finding.archive, expected) << name << held;
            EXPECT_EQ(finding.offset, expected == UncoveredArchive::None ? 0 : 1234) << name << held;
            ASSERT_EQ(uncovered.Find(reader, true, finding), vyr::sOK) << name << held;
            EXPECT_EQ(finding.archive, UncoveredArchive::None) << name << held;
        }
    }
}

/// Counts the bytes that are read of the file.
class CountingReader final : public IStreamReader
{
public:
    explicit CountingReader(vyr::ByteRange bytes) noexcept : file_(bytes) {}

    std::uint32_t AddRef() noexcept override { return 0; }
    std::uint32_t Release() noexcept override { return 0; }
    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override
    {
        if (iid != vyr::IObject::kIid && iid != IStreamReader::kIid)
            return vyr::errInterfaceNotSupported;
        *out = static_cast<IStreamReader*>(this);
        return vyr::sOK;
    }
    std::uint64_t GetSize() override { return file_.GetSize(); }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        const std::uint32_t done = file_.Read(position, buffer, size);
        read += done;
        return done;
    }

    std::uint64_t read = 0;

private:
    filesystem_services::detail::MemoryStreamReader file_;
};

/// Structures that start as an archive's headers and fail their checks, each at the end of a record of this size.
Bytes Repeated(const Bytes& candidate, std::size_t record, std::size_t size)
{
    Bytes room(size, 0);
    for (std::size_t at = 0; at + record <= size; at += record)
        std::copy(candidate.begin(), candidate.end(),
                  room.begin() + static_cast<std::ptrdiff_t>(at + record - candidate.size()));
    return room;
}

// The CRC-32C that VHDX headers state is taken by the processor's own instruction where it has one: it gives what the
// tables give a byte at a time, for lengths about a word and a header's, from any CRC so far.
TEST(UncoveredRoom, TakesCrc32cAsTheTablesDo)
{
    std::mt19937_64 random(32);
    Bytes bytes(4096 + 9);
    std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<std::uint8_t>(random()); });
    for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4096, 4105})
    {
        for (const std::uint32_t from : {0U, UINT32_MAX, 0x1234'5678U})
        {
            const vyr::ByteRange part = vyr::ByteRange(bytes).first(size);
            EXPECT_EQ(UpdateCrc32c(from, part), (UpdateCrcByBytes<std::uint32_t, kCrc32cPolynomial, true>(from, part)))
                << size << " bytes from " << from;
        }
    }
    const Bytes digits(std::begin(kCrcCheckDigits), std::end(kCrcCheckDigits));
    EXPECT_EQ(~UpdateCrc32c(UINT32_MAX, digits), 0xE306'9283U);
}

// The CRC-16 that UDF's tags and BinHex's header state is taken by carry-less multiplication where the processor has
// it: it gives what the tables give a byte at a time, for every length up to a whole tag's and from every alignment,
// over random bytes and over bytes all ones, whose folds carry the most bits.
TEST(UncoveredRoom, TakesItuCrc16AsTheTablesDo)
{
    std::mt19937_64 random(16);
    Bytes bytes(4096 + 16);
    std::generate(bytes.begin(), bytes.end(), [&random] { return static_cast<std::uint8_t>(random()); });
    const Bytes ones(bytes.size(), 0xFF);
    for (const Bytes* const source : {static_cast<const Bytes*>(&bytes), &ones})
    {
        for (std::size_t offset = 0; offset < 16; offset += 5)
        {
            for (std::size_t size = 0; offset + size <= source->size(); size += size < 300 ? 1 : 61)
            {
                const vyr::ByteRange part = vyr::ByteRange(*source).subspan(offset, size);
                ASSERT_EQ(ItuCrc16(part), (UpdateCrcByBytes<std::uint16_t, kItuCrc16Polynomial, false>(0, part)))
                    << size << " bytes from " << offset;
#if defined(__x86_64__)
                if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3"))
                {
                    ASSERT_EQ(UpdateItuCrc16ByInstruction(0x1D0F, part),
                              (UpdateCrcByBytes<std::uint16_t, kItuCrc16Polynomial, false>(0x1D0F, part)))
                        << size << " bytes from " << offset << " on from a CRC";
                }
#endif
            }
        }
    }
    const Bytes digits(std::begin(kCrcCheckDigits), std::end(kCrcCheckDigits));
    EXPECT_EQ(ItuCrc16(digits), 0x31C3);
}

// GNU cpio takes a tar header at any byte whose checksum field reads as the sum of its bytes. The search skips the
// headers whose field holds too few digits for the sum that their other bytes bound, and reads digits a word at a
// time: it finds what reading every header finds, in room of random bytes, zeros, high bytes, digits, and digits that
// NULs and other bytes end, with the sum written with and without padding, at any place in the field, ended by a NUL
// or by another byte (a space too, which moves the digits up by one more), and from any start to any end.
TEST(UncoveredRoom, FindsEveryTarChecksumThatReadingEachHeaderFinds)
{
    constexpr std::size_t kField = 148;
    constexpr std::size_t kFieldSize = 8;
    const auto sumOf = [](const Bytes& bytes, std::size_t header) {
        unsigned sum = kFieldSize * ' ';
        for (std::size_t at = 0; at < kTarHeaderSize; ++at)
            sum += at < kField || at >= kField + kFieldSize ? bytes[header + at] : 0;
        return sum;
    };
    const auto plainSearch = [&](const Bytes& bytes, std::uint64_t offset, std::uint64_t from,
                                 std::uint64_t to) -> std::optional<std::uint64_t> {
        for (std::uint64_t header = from; header < to && header - offset + kTarHeaderSize <= bytes.size(); ++header)
        {
            const auto at = static_cast<std::size_t>(header - offset);
            const vyr::ByteRange field = vyr::ByteRange(bytes).subspan(at + kField, kFieldSize);
            if (ReadCpioNumber(field, 3) == sumOf(bytes, at))
                return header;
        }
        return std::nullopt;
    };
    std::mt19937_64 random(47);
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    constexpr std::string_view kDigitsAndSpaces = " 0123456789abcdefABCDEF\x01";
    // Runs of digits ended by NULs and by other bytes, as in text of letters and digits, longer than a sum allows.
    constexpr std::string_view kDigitsAndEnds = "0123456789BEAbea\0\0 \x01";
    int foundFromStart = 0;
    for (int round = 0; round < 2000; ++round)
    {
        Bytes bytes(kTarHeaderSize + below(1500));
        for (std::uint8_t& byte : bytes)
        {
            switch (round % 5)
            {
            case 0:
                byte = static_cast<std::uint8_t>(random());
                break;
            case 1:
                byte = below(8) == 0 ? static_cast<std::uint8_t>(random()) : 0;
                break;
            case 2:
                byte = below(2) == 0 ? 0xFF : static_cast<std::uint8_t>(random());
                break;
            case 3:
                byte = static_cast<std::uint8_t>(kDigitsAndEnds[below(kDigitsAndEnds.size())]);
                break;
            default:
                byte = static_cast<std::uint8_t>(kDigitsAndSpaces[below(kDigitsAndSpaces.size())]);
                break;
            }
        }
        std::size_t header = below(bytes.size() - kTarHeaderSize + 1);
        // A header at the start of a block of 64 whose first half is zeros has the least sum that the search allows.
        if (round % 8 == 1)
        {
            header -= header % 64;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(header), kTarHeaderSize / 2, 0);
        }
        // So has a header of zeros but its field, wherever the field lies across the 3rd and the 4th block of 64 of
        // its group: what the blocks bound its sum by takes none of the field's bytes.
        if (round % 8 == 3)
        {
            const std::size_t across = header - header % 64 + 30 + below(21);
            header = across + kTarHeaderSize <= bytes.size() ? across : header;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(header), kTarHeaderSize, 0);
        }
        const unsigned sum = sumOf(bytes, header);
        // Ended by another byte than a NUL, a space too, the digits of an eighth of the sum read as the sum.
        const bool endedByOther = below(4) == 0 && sum % 8 == 0;
        std::ostringstream text;
        text << std::oct;
        if (below(2) == 0)
            text << std::setw(static_cast<int>(6 + below(2))) << std::setfill(below(2) == 0 ? '0' : ' ');
        text << (endedByOther ? sum / 8 : sum);
        const std::string digits = text.str();
        const std::size_t spaces = below(kFieldSize + (endedByOther ? 0 : 1) - digits.size());
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(header + kField), kFieldSize, ' ');
        std::copy(digits.begin(), digits.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header + kField + spaces));
        if (spaces + digits.size() < kFieldSize)
            bytes[header + kField + spaces + digits.size()] = endedByOther ? (below(2) == 0 ? 'x' : ' ') : 0;
        const std::uint64_t offset = below(3) == 0 ? 100 : 0;
        for (int search = 0; search < 3; ++search)
        {
            const std::uint64_t from = search == 0 ? offset : offset + below(bytes.size());
            const std::uint64_t to = search == 0 ? offset + bytes.size() : from + 1 + below(bytes.size() + 64);
            const RoomWindow window{.bytes = bytes, .offset = offset, .positions = {.begin = from, .end = to}};
            const std::optional<std::uint64_t> expected = plainSearch(bytes, offset, from, to);
            foundFromStart += search == 0 && expected.has_value() ? 1 : 0;
            ASSERT_EQ(FindTarChecksum(window, from), expected)
                << "round " << round << ", header at " << header << ", from " << from << " to " << to;
        }
        // The searches of a file and of a part of it that share what they found, in any order, through windows that
        // hold less of the bytes, and for headers whose member GNU cpio writes, find what each finds on its own.
        TarHeadersByChecksum shared;
        for (int search = 0; search < 6; ++search)
        {
            const std::size_t part = below(2) == 0 ? 0 : below(bytes.size() / 2);
            const vyr::ByteRange held = vyr::ByteRange(bytes).subspan(part, bytes.size() - part - below(64));
            const std::uint64_t stream = part == 0 ? offset : 0;
            const std::uint64_t from = stream + below(held.size());
            const std::uint64_t to = below(2) == 0 ? UINT64_MAX : from + 1 + below(held.size());
            const bool member = below(2) == 0;
            std::optional<std::uint64_t> expected = plainSearch(Bytes(held.begin(), held.end()), stream, from, to);
            while (member && expected && !CpioWritesTarMember(held.subspan(*expected - stream, kTarHeaderSize)))
                expected = plainSearch(Bytes(held.begin(), held.end()), stream, *expected + 1, to);
            const RoomWindow window{.bytes = held, .offset = stream};
            ASSERT_EQ(shared.Find(window, offset + part - stream, from, to, member), expected)
                << "round " << round << ", part at " << part << ", from " << from << " to " << to;
        }
    }
    // Each search from the window's start finds the planted header, or one in front of it.
    EXPECT_EQ(foundFromStart, 2000);
}

// What the search reads of the file is the room, once for tar headers and once for the rest, and little more; its
// checks look at about as much again, however many structures there start as an archive's headers: a room that would
// make them look at more is crowded.
TEST(UncoveredRoom, SearchCostsAboutWhatReadingTheRoomCosts)
{
    const Bytes rar4 = Archive("payload.rar");
    const Bytes rar5 = Archive("payload.rar5");
    const Bytes arj = Archive("payload.arj");
    const Bytes lha3 = Archive("payload3.lzh");
    const Bytes sevenZip = Archive("payload.7z");
    // A RAR 5 main header stating 64 bytes, a RAR 4 one and an ARJ one of the largest size, with CRCs that fail.
    Bytes badRar5(rar5.begin(), rar5.begin() + 8);
    for (const std::uint8_t byte : {1, 1, 1, 1, 64, 1})
        badRar5.push_back(byte);
    badRar5.resize(badRar5.size() + 64);
    Bytes largeArj = test::FromHex("60 EA 28 0A");
    largeArj.resize(largeArj.size() + 2600 + 4, 1);
    const struct
    {
        std::string name;
        Bytes candidate;
    } kinds[] = {
        {"RAR 5", badRar5},
        {"RAR 4", Changed(Bytes(rar4.begin(), rar4.begin() + 20), 7, rar4[7] ^ 1)},
        {"ARJ", largeArj},
        {"LHA of level 3", Changed(Bytes(lha3.begin(), lha3.begin() + 60), 33, lha3[33] ^ 1)},
        {"7z", Changed(Bytes(sevenZip.begin(), sevenZip.begin() + 32), 20, 1)},
    };
    const std::size_t size = 3 << 20;
    for (const auto& kind : kinds)
    {
        for (const std::size_t record : {kind.candidate.size(), std::size_t{4096}})
        {
            const Bytes file = Executable(Repeated(kind.candidate, record, size));
            UncoveredRoom room;
            room.AddRange(0, size);
            CountingReader reader(file);
            UncoveredFinding finding;
            ASSERT_EQ(room.Find(reader, false, finding), vyr::sOK);
            EXPECT_LE(reader.read, 2 * (size + size / 128)) << kind.name << " every " << record << " bytes";
            const bool crowded = record < 4096 && kind.candidate.size() < 1024;
            // RAR 4 main headers back to back, each signature read as a block of its own, are a walk of blocks
            // that leaves what a check reads, which counts.
            const bool walked = kind.name == "RAR 4" && record == kind.candidate.size();
            EXPECT_EQ(finding.archive, walked    ? UncoveredArchive::Rar
                                       : crowded ? UncoveredArchive::CrowdedRoom
                                                 : UncoveredArchive::None)
                << kind.name << " every " << record << " bytes";
        }
    }
}

// Walks by sizes whose steps read next to nothing, over the same covered bytes from many headers: each step costs the
// bytes that it reads at least, so that they run the checks' budget out, as a room crowded with candidates does, where
// they cost nothing before and took the processor's time for each header. So do searches over the same data for the
// signature that ends it, though each costs a part of what the bytes add.
TEST(UncoveredRoom, WalksOverTheSameStepsFromManyHeadersRunTheBudgetOut)
{
    const auto store = [](Bytes& bytes, std::size_t at, auto value) {
        vyr::StoreLe<decltype(value)>(bytes, at, value);
    };
    // Squashfs superblocks 96 bytes apart, each whose inode table is the same run of stored metadata blocks of no
    // length, up to the directories' table.
    constexpr std::size_t kSuperblocks = 100;
    constexpr std::size_t kTable = 100000;
    Bytes squashfs(96 * kSuperblocks);
    const std::uint64_t table = squashfs.size();
    const std::uint64_t directories = table + kTable;
    for (std::size_t index = 0; index < kSuperblocks; ++index)
    {
        const std::size_t at = 96 * index;
        Spelled(squashfs, at, "hsqs").swap(squashfs);
        store(squashfs, at + 4, std::uint32_t{1});
        store(squashfs, at + 12, std::uint32_t{4096});
        store(squashfs, at + 20, std::uint16_t{1});
        store(squashfs, at + 22, std::uint16_t{12});
        store(squashfs, at + 28, std::uint16_t{4});
        for (const auto& [field, start] : {std::pair{40, directories},
                                           {48, directories},
                                           {56, UINT64_MAX},
                                           {64, table},
                                           {72, directories},
                                           {80, UINT64_MAX},
                                           {88, UINT64_MAX}})
            store(squashfs, at + field, start == UINT64_MAX ? start : start - at);
    }
    for (std::size_t block = 0; block < kTable / 2; ++block)
        squashfs.insert(squashfs.end(), {0x00, 0x80});
    // ARJ main headers of 35 bytes one behind another, whose CRCs hold: each reads the next one's signature as an
    // extended header's size, 0xEA60, and so lands 60,041 bytes from its start in one run of extended headers of a
    // byte each (7 bytes), which one of no size ends, then bytes that are no header, further in front of the room than
    // a header that the search reads whole there (kLongestHeaderBefore), so that the carry alone walks them.
    constexpr std::size_t kMainHeaders = 1000;
    Bytes main = test::FromHex("60 EA 1B 00 1B");
    main.resize(4 + 27 + 4);
    store(main, 31,
          ~UpdateCrc<std::uint32_t, 0xEDB88320, true>(UINT32_MAX, vyr::ByteRange(main.data() + 4, std::size_t{27})));
    Bytes arj;
    for (std::size_t index = 0; index < kMainHeaders; ++index)
        arj.insert(arj.end(), main.begin(), main.end());
    arj.resize(arj.size() + 2);
    for (std::size_t header = 0; header < kTable / 7; ++header)
        arj.insert(arj.end(), {1, 0, 'x', 0, 0, 0, 0});
    arj.insert(arj.end(), {0, 0, 'z', 'z'});
    arj.resize(arj.size() + kLongestHeaderBefore);
    // Zip local headers 30 bytes apart, each of a member stored behind a data descriptor and named by the headers
    // behind it, so that every member's data starts at one byte: each walk searches the same MiB for the descriptor
    // that ends it, which a local header of no data follows. Every 32 KiB of the data a descriptor's signature of
    // another size stands, so that no search passes over a stretch long enough to be kept for the next.
    constexpr std::size_t kLocalHeaders = 64;
    constexpr std::uint32_t kStoredData = 1 << 20;
    constexpr std::size_t kSignatureStep = 32 << 10;
    Bytes zip;
    for (std::size_t index = kLocalHeaders; index-- > 0;)
    {
        Bytes header{'P', 'K', 3, 4, 10, 0, 8, 0};
        header.resize(30);
        store(header, 26, static_cast<std::uint16_t>(30 * index + 1));
        zip.insert(zip.end(), header.begin(), header.end());
    }
    zip.push_back('a');
    const std::size_t data = zip.size();
    zip.resize(zip.size() + kStoredData, 0x5A);
    constexpr std::uint8_t kDescriptorSignature[] = {'P', 'K', 7, 8};
    for (std::size_t at = data + kSignatureStep; at < zip.size(); at += kSignatureStep)
        std::ranges::copy(kDescriptorSignature, zip.begin() + static_cast<std::ptrdiff_t>(at));
    Bytes descriptor{'P', 'K', 7, 8};
    descriptor.resize(16);
    store(descriptor, 8, kStoredData);
    store(descriptor, 12, kStoredData);
    Bytes empty{'P', 'K', 3, 4, 10, 0};
    empty.resize(30);
    store(empty, 26, std::uint16_t{1});
    empty.push_back('b');
    zip = Joined({zip, descriptor, empty});
    for (const auto& [name, covered] :
         {std::pair{"squashfs superblocks", squashfs}, {"ARJ main headers", arj}, {"zip local headers", zip}})
    {
        const Bytes file = Embed(4096, covered, 1024);
        const RoomCase room{std::string(name) + " over the same steps",
                            file,
                            {{4096 + covered.size() + 64, file.size()}},
                            UncoveredArchive::CrowdedRoom,
                            true};
        EXPECT_EQ(Find(room).archive, room.expected) << room.name;
    }
}

// A zip-based format leaves each header's fields uncovered but for its signature, so its room is many short ranges a
// few bytes apart: the search reads what they span about once, not each range with the bytes that checks may look at
// behind it, and the pass over covered bytes the signatures between them once more.
TEST(UncoveredRoom, ReadsShortRangesCloseTogetherOnce)
{
    const std::size_t size = 4 << 20;
    const std::size_t header = 60;
    const Bytes file(size, 1);
    UncoveredRoom room;
    for (std::size_t at = 0; at + header <= size; at += header)
        room.AddRange(at + 4, header - 4);
    CountingReader reader(file);
    UncoveredFinding finding;
    ASSERT_EQ(room.Find(reader, false, finding), vyr::sOK);
    EXPECT_EQ(finding.archive, UncoveredArchive::None);
    EXPECT_LE(reader.read, 2 * (size + size / 128) + size / header * 4);
}

bool InRoom(const vyr::vector_t<StreamSpan>& room, std::size_t offset)
{
    return std::any_of(room.begin(), room.end(),
                       [offset](StreamSpan range) { return range.begin <= offset && offset < range.end; });
}

std::size_t OffsetOf(const Bytes& bytes, std::string_view hex)
{
    const Bytes needle = test::FromHex(hex);
    const auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    EXPECT_NE(found, bytes.end()) << hex;
    return static_cast<std::size_t>(found - bytes.begin());
}

TEST(UncoveredRoom, TakesWhatNoSignerSignsAsTheRoomOfASignature)
{
    const Bytes image = Fixture("fixtures/stamped.exe");
    const StreamSpan table = CertificateTable(image);
    const vyr::ByteRange entry = vyr::ByteRange(image).subspan(table.begin + 8, table.end - table.begin - 8);
    Bytes signature(entry.begin(), entry.end());
    const std::size_t encoded = signature.size();
    signature.resize(encoded + 16, 0);
    crypto::crypto_provider::SignedDataInfo parsed{.flags = crypto::crypto_provider::SignedDataFlag::SpcContent |
                                                            crypto::crypto_provider::SignedDataFlag::SignerInfo};
    vyr::ByteRange rest(signature);
    ASSERT_EQ(crypto::crypto_provider::PkcsProcessor(nullptr).ParseSignedData(rest, parsed), vyr::sOK);
    const SignedParts verdict = LocateSignedParts(signature, parsed.signedParts);
    const vyr::vector_t<StreamSpan> room = UncoveredRoom::FindSignatureRoom(signature.size(), verdict);

    // The content and its digest in the signed attributes are signed; the content's type, the certificates, the
    // algorithm identifiers, the timestamp among the unsigned attributes and the bytes behind the encoding are not.
    EXPECT_TRUE(InRoom(room, OffsetOf(signature, "06 0A 2B 06 01 04 01 82 37 02 01 04")));
    EXPECT_FALSE(InRoom(room, OffsetOf(signature, "06 0A 2B 06 01 04 01 82 37 02 01 0F")));
    EXPECT_FALSE(InRoom(room, OffsetOf(signature, "06 09 2A 86 48 86 F7 0D 01 09 04")));
    EXPECT_TRUE(InRoom(room, OffsetOf(signature, "06 03 55 04 03")));
    EXPECT_TRUE(InRoom(room, OffsetOf(signature, "31 0F 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00")));
    EXPECT_TRUE(InRoom(room, OffsetOf(signature, "06 0A 2B 06 01 04 01 82 37 03 03 01")));
    EXPECT_TRUE(InRoom(room, signature.size() - 1));

    // Parts named for bytes of another size are not those of this signature, and a verdict that names none covers
    // nothing of it.
    for (const SignedParts& other : {SignedParts{signature.size() - 1, verdict.parts}, SignedParts{}})
    {
        const vyr::vector_t<StreamSpan> whole = UncoveredRoom::FindSignatureRoom(signature.size(), other);
        ASSERT_EQ(whole.size(), 1U);
        EXPECT_EQ(whole[0].begin, 0U);
        EXPECT_EQ(whole[0].end, signature.size());
    }
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
