// Installers and other compound files, signed by osslsigncode and then changed or damaged.
#include "compound_file_binary_reader/compound_file_binary_processor.h"
#include "compound_file_binary_reader/compound_file_sectors.h"
#include "compound_file_binary_reader/sector_cache.h"
#include "stream_readers.h"
#include "uncovered_room/uncovered_room.h"

#include <support/command.h>
#include <support/files.h>
#include <support/verifier_harness.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <numeric>

namespace {

using test::Bytes;
using test::Verdict;

const Verdict kTrusted(vyr::sOK, 0x20005);
const Verdict kChanged(vyr::sFalse, 0x20061);
const Verdict kUnsigned(vyr::sFalse, 0);
/// Readers take the names or kinds of its entries otherwise: no road trusts it.
const Verdict kMisread(filesystem_services::detail::kMisreadTree, 0);

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kMiniSectorSize = 64;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint8_t kStreamType = 2;
constexpr std::uint8_t kRootType = 5;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
/// As a value of a table, it would begin a zip's end record.
constexpr std::uint32_t kZipEndSignature = 0x06054B50;

// Fields of the header.
constexpr std::size_t kMajorVersion = 0x1A;
constexpr std::size_t kByteOrder = 0x1C;
constexpr std::size_t kSectorShift = 0x1E;
constexpr std::size_t kMiniSectorShift = 0x20;
constexpr std::size_t kFatCount = 0x2C;
constexpr std::size_t kDirStart = 0x30;
constexpr std::size_t kMiniCutoff = 0x38;
constexpr std::size_t kMiniFatStart = 0x3C;
constexpr std::size_t kFirstFatSector = 0x4C;
// Fields of a directory entry.
constexpr std::size_t kNameLength = 0x40;
constexpr std::size_t kType = 0x42;
constexpr std::size_t kLeftSibling = 0x44;
constexpr std::size_t kRightSibling = 0x48;
constexpr std::size_t kChild = 0x4C;
constexpr std::size_t kClsid = 0x50;
constexpr std::size_t kStateBits = 0x60;
constexpr std::size_t kStartSector = 0x74;
constexpr std::size_t kSize = 0x78;

constexpr std::u16string_view kSignatureName = u"\005DigitalSignature";
constexpr std::u16string_view kMetadataName = u"\005MsiDigitalSignatureEx";
constexpr std::u16string_view kSummaryName = u"\005SummaryInformation";

std::string FixturePath(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/file_signature_verifier/msi/fixtures/" + name);
}

/// A file with 512-byte sectors whose bytes are changed in place.
struct Installer
{
    explicit Installer(const std::string& name) : bytes(test::ReadFile(FixturePath(name))) {}

    std::size_t Find(vyr::ByteRange pattern) const
    {
        const std::size_t position = vyr::AsText(bytes).find(vyr::AsText(pattern));
        if (position == std::string_view::npos)
            throw std::logic_error("the fixture lacks what the test changes");
        return position;
    }
    std::size_t Entry(std::u16string_view name) const { return Find(vyr::AsBytes(name)); }
    std::size_t Root() const { return (Get(kDirStart) + 1) * kSectorSize; }
    std::size_t FatEntry(std::size_t sector) const
    {
        return (Get(kFirstFatSector) + 1) * kSectorSize + sector * sizeof(std::uint32_t);
    }
    std::uint32_t LargeStreamStart() const
    {
        return static_cast<std::uint32_t>(Find(vyr::AsBytes("large stream")) / kSectorSize - 1);
    }

    std::uint32_t Get(std::size_t offset) const { return vyr::LoadLe<std::uint32_t>(bytes, offset); }
    void Set(std::size_t offset, std::uint32_t value) { vyr::StoreLe<std::uint32_t>(bytes, offset, value); }

    Bytes bytes;
};

Bytes ReadChain(vyr::ByteRange table, vyr::ByteRange sectors, std::size_t sectorSize, std::uint32_t sector)
{
    Bytes content;
    for (; sector != kEndOfChain; sector = vyr::LoadLe<std::uint32_t>(table, sector * sizeof sector))
    {
        const vyr::ByteRange bytes = sectors.subspan(sector * sectorSize, sectorSize);
        content.insert(content.end(), bytes.begin(), bytes.end());
    }
    return content;
}

/// Puts an empty stream on top of the root's tree. It adds nothing to the content digest.
void AddEmptyStream(Bytes& directory)
{
    const std::size_t entry = directory.size();
    directory.resize(entry + kEntrySize);
    directory[entry] = 'E';
    directory[entry + kNameLength] = sizeof u"E";
    directory[entry + kType] = kStreamType;
    vyr::StoreLe<std::uint32_t>(directory, entry + kLeftSibling, vyr::LoadLe<std::uint32_t>(directory, kChild));
    vyr::StoreLe<std::uint32_t>(directory, entry + kRightSibling, UINT32_MAX);
    vyr::StoreLe<std::uint32_t>(directory, kChild, static_cast<std::uint32_t>(entry / kEntrySize));
}

/// The same streams and an empty one, in sectors of another size, with the version that has them.
Bytes LayOutAnew(const Installer& old, std::uint8_t sectorShift, bool withMiniStream = true)
{
    constexpr std::uint8_t kVersion4Shift = 12;
    const std::size_t sectorSize = std::size_t{1} << sectorShift;
    const vyr::ByteRange oldBytes = old.bytes;
    const auto read = [&](std::uint32_t start) {
        return ReadChain(oldBytes.subspan(old.FatEntry(0)), oldBytes.subspan(kSectorSize), kSectorSize, start);
    };
    Bytes directory = read(old.Get(kDirStart));
    const Bytes miniFat = read(old.Get(kMiniFatStart));
    const Bytes miniStream = read(old.Get(old.Root() + kStartSector));

    Installer file = old;
    file.bytes.resize(2 * sectorSize);
    // Zeros fill the header's sector after the header. The FAT, in the first sector, says so of that sector and has
    // all others free until they are written.
    const auto sectorEnd = [&](std::size_t sector) {
        return file.bytes.begin() + static_cast<std::ptrdiff_t>((sector + 1) * sectorSize);
    };
    std::fill(file.bytes.begin() + kSectorSize, sectorEnd(0), 0);
    std::fill(sectorEnd(0), sectorEnd(1), 0xFF);
    file.Set(sectorSize, kFatSector);
    file.bytes[kSectorShift] = sectorShift;
    file.bytes[kMajorVersion] = sectorShift >= kVersion4Shift ? 4 : 3;
    file.Set(kFirstFatSector, 0);
    const auto write = [&](const Bytes& content) {
        const auto first = static_cast<std::uint32_t>(file.bytes.size() / sectorSize - 1);
        const auto end = static_cast<std::uint32_t>(first + (content.size() + sectorSize - 1) / sectorSize);
        file.bytes.insert(file.bytes.end(), content.begin(), content.end());
        file.bytes.resize((end + 1) * sectorSize);
        for (std::uint32_t sector = first; sector < end; ++sector)
            file.Set(sectorSize + sector * sizeof sector, sector + 1 < end ? sector + 1 : kEndOfChain);
        return first;
    };

    for (std::size_t entry = 0; entry < directory.size(); entry += kEntrySize)
    {
        const auto start = vyr::LoadLe<std::uint32_t>(directory, entry + kStartSector);
        const auto size = vyr::LoadLe<std::uint32_t>(directory, entry + kSize);
        const bool isMini = size < old.Get(kMiniCutoff);
        if (directory[entry + kType] == kStreamType && size != 0 && !(isMini && withMiniStream))
            vyr::StoreLe<std::uint32_t>(
                directory, entry + kStartSector,
                write(isMini ? ReadChain(miniFat, miniStream, kMiniSectorSize, start) : read(start)));
    }
    vyr::StoreLe<std::uint32_t>(directory, kStartSector, withMiniStream ? write(miniStream) : kEndOfChain);
    file.Set(kMiniFatStart, withMiniStream ? write(miniFat) : kEndOfChain);
    file.Set(kMiniCutoff, withMiniStream ? old.Get(kMiniCutoff) : 1);
    AddEmptyStream(directory);
    file.Set(kDirStart, write(directory));
    return file.bytes;
}

class MsiTest : public testing::Test
{
protected:
    Verdict Verify(const Installer& file) { return harness_.Verify(file.bytes).Masked(); }

    test::VerifierHarness harness_;
};

TEST_F(MsiTest, JudgesSigners)
{
    for (const char* name : {"rsa.msi", "metadata.msi", "metadata-sha1.msi", "storages.msi"})
        EXPECT_EQ(Verify(Installer(name)), kTrusted) << name;
    EXPECT_EQ(Verify(Installer("unsigned.msi")), kUnsigned);
    EXPECT_EQ(Verify(Installer("stranger.msi")), Verdict(vyr::sFalse, 0x20041));
    EXPECT_EQ(Verify(Installer("expired.msi")), Verdict(vyr::sFalse, 0x20011));

    harness_.settings.flags.Set(filesystem_services::VerificationFlag::DontLookupEmbeddedSignature);
    EXPECT_EQ(Verify(Installer("rsa.msi")), kUnsigned);
}

TEST_F(MsiTest, NoticesChangedContent)
{
    const std::pair<const char*, const char*> cases[] = {{"rsa.msi", "small stream"},
                                                         {"rsa.msi", "large stream"},
                                                         {"metadata.msi", "large stream"},
                                                         {"expired.msi", "small stream"},
                                                         {"storages.msi", "stream second"}};
    for (const auto& [name, text] : cases)
    {
        Installer file(name);
        file.bytes[file.Find(vyr::AsBytes(text))] ^= 1;
        EXPECT_EQ(Verify(file), kChanged) << name << ": " << text;
    }

    Installer file("rsa.msi");
    file.bytes[file.Root() + kClsid] ^= 1;
    EXPECT_EQ(Verify(file), kChanged);
}

TEST_F(MsiTest, MetadataCountsOnlyWithItsDigest)
{
    for (const auto& [name, verdict] : {std::pair{"rsa.msi", kTrusted}, {"metadata.msi", kChanged}})
    {
        Installer file(name);
        file.bytes[file.Entry(kSummaryName) + kStateBits] ^= 1;
        EXPECT_EQ(Verify(file), verdict) << name;
    }

    // The signature covers the digest, so the file is not valid without it.
    Installer file("metadata.msi");
    const std::size_t entry = file.Entry(kMetadataName);
    file.bytes[entry] ^= 1;
    file.Set(entry + kSize, 0);
    EXPECT_EQ(Verify(file), kChanged);
}

TEST_F(MsiTest, FollowsTheDifatChain)
{
    const test::TempFolder folder;
    const std::string path = folder / "huge.msi";
    ASSERT_EQ(test::RunShell("gzip -dc '" + FixturePath("huge.msi.gz") + "' > '" + path + "'").status, 0);
    EXPECT_EQ(harness_.VerifyFile(path).Masked(), kTrusted);

    Bytes bytes = test::ReadFile(path);
    bytes[vyr::AsText(bytes).rfind("large stream")] ^= 1;
    EXPECT_EQ(harness_.Verify(bytes).Masked(), kChanged);
}

TEST_F(MsiTest, FollowsScatteredSectors)
{
    Installer file("rsa.msi");
    const std::uint32_t first = file.LargeStreamStart();
    const auto second = file.bytes.begin() + static_cast<std::ptrdiff_t>((first + 2) * kSectorSize);
    std::swap_ranges(second, second + kSectorSize, second + kSectorSize);
    EXPECT_EQ(Verify(file), kChanged);

    file.Set(file.FatEntry(first), first + 2);
    file.Set(file.FatEntry(first + 2), first + 1);
    file.Set(file.FatEntry(first + 1), first + 3);
    EXPECT_EQ(Verify(file), kTrusted);
}

TEST_F(MsiTest, ReadsTheLayoutOfEitherVersion)
{
    EXPECT_EQ(harness_.Verify(LayOutAnew(Installer("rsa.msi"), 12)).Masked(), kTrusted);
}

TEST_F(MsiTest, HeadersThatOtherReadersTakeOtherwiseAreMalformed)
{
    // Other readers follow the header's mini sector size and cut-off, so each file could hold other streams for them
    // than those signed: as the forged mini sector size does, for msiextract, msiinfo and gsf.
    const auto patched = [](std::size_t field, std::uint16_t value) {
        Installer file("rsa.msi");
        vyr::StoreLe<std::uint16_t>(file.bytes, field, value);
        return file.bytes;
    };
    const auto relaid = [](std::uint8_t sectorShift, std::uint8_t version, bool withMiniStream) {
        Installer file("rsa.msi");
        file.bytes = LayOutAnew(file, sectorShift, withMiniStream);
        file.bytes[kMajorVersion] = version;
        return file.bytes;
    };
    Installer cutoff("rsa.msi");
    // No stream's size lies between the two cut-offs, so the streams lie where either says.
    cutoff.Set(kMiniCutoff, 5000);
    const std::pair<const char*, Bytes> cases[] = {
        {"byte order", patched(kByteOrder, 0xFEFF)},
        {"version 4 with 512-byte sectors", patched(kMajorVersion, 4)},
        {"version 3 with 4096-byte sectors", relaid(12, 3, true)},
        {"sectors of 256 KiB", relaid(18, 4, true)},
        {"mini sectors of 128 bytes", patched(kMiniSectorShift, 7)},
        {"a mini stream for mini sectors of 64 and 128 bytes", Installer("mini-sector-shift-7.msi").bytes},
        {"the same with a metadata digest", Installer("mini-sector-shift-7-metadata.msi").bytes},
        {"cut-off of 5000", cutoff.bytes},
        {"cut-off of 1 and no mini stream", relaid(12, 4, false)},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(harness_.Verify(bytes).Masked(), kUnsigned) << what;
}

/// Header and entry fields that this reader does not need, changed in files that it reads as signed, and run through
/// olefile and msitools: a file is trusted only where both write out every stream as they write out the file that it
/// was made from.
TEST_F(MsiTest, FieldsThatReadersTakeOtherwiseAreDecidedAsTheyReadThem)
{
    constexpr std::size_t kClass = 0x08;
    constexpr std::size_t kMinorVersion = 0x18;
    constexpr std::size_t kReserved = 0x22;
    constexpr std::size_t kDirectoryCount = 0x28;
    constexpr std::size_t kTransaction = 0x34;
    constexpr std::size_t kMiniFatCount = 0x40;
    constexpr std::size_t kDifatStart = 0x44;
    constexpr std::size_t kDifatCount = 0x48;
    constexpr std::size_t kSizeHigh = kSize + 4;
    const auto streams = [](const char* reader, const Bytes& bytes) {
        const test::TempFolder folder;
        test::WriteFile(folder / "file.msi", bytes);
        return test::RunShell(FixturePath("read_streams.sh") + " " + reader + " " + (folder / "file.msi")).output;
    };
    Installer version3("rsa.msi");
    Installer version4("rsa.msi");
    version4.bytes = LayOutAnew(version4, 12);
    const auto changed = [](Installer file, auto change) {
        change(file);
        return file.bytes;
    };
    const struct
    {
        const char* what;
        const Installer& from;
        Bytes bytes;
    } cases[] = {
        {"version 3 as signed", version3, version3.bytes},
        {"version 4 as laid out anew", version4, version4.bytes},
        {"version 4, a stream's size with its high 32 bits set", version4,
         changed(version4, [](Installer& f) { f.Set(f.Entry(kSummaryName) + kSizeHigh, 1); })},
        {"version 3, the same", version3,
         changed(version3, [](Installer& f) { f.Set(f.Entry(kSummaryName) + kSizeHigh, 1); })},
        {"a DIFAT sector counted where none is needed", version3,
         changed(version3, [](Installer& f) { f.Set(kDifatCount, 1); })},
        {"version 4, the same", version4, changed(version4, [](Installer& f) { f.Set(kDifatCount, 1); })},
        {"a first DIFAT sector where none is counted", version3,
         changed(version3, [](Installer& f) { f.Set(kDifatStart, 0); })},
        {"no mini FAT sector counted", version3, changed(version3, [](Installer& f) { f.Set(kMiniFatCount, 0); })},
        {"version 4, the same", version4, changed(version4, [](Installer& f) { f.Set(kMiniFatCount, 0); })},
        {"a mini FAT sector more counted", version3,
         changed(version3, [](Installer& f) { f.Set(kMiniFatCount, f.Get(kMiniFatCount) + 1); })},
        {"a FAT sector more counted", version3,
         changed(version3, [](Installer& f) { f.Set(kFatCount, f.Get(kFatCount) + 1); })},
        {"directory sectors counted in version 3", version3,
         changed(version3, [](Installer& f) { f.Set(kDirectoryCount, 1); })},
        {"version 4, directory sectors counted otherwise", version4,
         changed(version4, [](Installer& f) { f.Set(kDirectoryCount, f.Get(kDirectoryCount) + 1); })},
        {"a transaction signature", version3, changed(version3, [](Installer& f) { f.Set(kTransaction, 7); })},
        {"another minor version", version3, changed(version3, [](Installer& f) { f.bytes[kMinorVersion] ^= 1; })},
        {"reserved bytes set", version3, changed(version3, [](Installer& f) { f.Set(kReserved, 0x01010101); })},
        {"a class identifier in the header", version3, changed(version3, [](Installer& f) { f.Set(kClass, 1); })},
    };
    for (const auto& row : cases)
    {
        bool readAsMadeFrom = true;
        for (const char* reader : {"olefile", "msitools"})
        {
            const std::string made = streams(reader, row.from.bytes);
            const std::string read = streams(reader, row.bytes);
            ASSERT_NE(made.find(" "), std::string::npos)
                << reader << " reads no stream of what " << row.what << " was made from:\n"
                << made;
            readAsMadeFrom = readAsMadeFrom && read == made;
            std::cout << row.what << ": " << reader << (read == made ? " reads it as made" : " reads otherwise")
                      << "\n";
        }
        EXPECT_EQ(harness_.Verify(row.bytes).Masked() == kTrusted, readAsMadeFrom) << row.what;
    }
}

TEST_F(MsiTest, NamesAndKindsThatReadersTakeOtherwiseAreMalformed)
{
    // forge_names.py checks what each reader takes from these, which the module trusted: a stream in another's place
    // for msiinfo and gsf (behind a NUL, or where a length leaves out the last code unit), for 7z (behind "!") and
    // unar (named as unar shows a table), and in a storage "..", which 7z writes beside it; one written above the
    // target folder by unar (behind a backslash), and a file that unar lists for an entry of a kind that the format
    // does not have, or for a second root, which gsf lists as a storage.
    EXPECT_EQ(Verify(Installer("names.msi")), kTrusted);
    for (const char* name : {"nul-in-name.msi", "sequence-in-place-of-another.msi", "length-short-of-terminator.msi",
                             "backslash-in-name.msi", "exclamation-in-name.msi", "shown-as-a-table.msi",
                             "dot-dot-storage.msi", "entry-of-type-3.msi", "second-root.msi"})
        EXPECT_EQ(Verify(Installer(name)), kMisread) << name;

    // The same rules hold in every storage.
    const auto renamed = [](std::u16string_view name, std::u16string_view field, std::uint16_t length) {
        Installer file("storages.msi");
        const std::size_t entry = file.Entry(name);
        std::fill_n(&file.bytes[entry], kNameLength, 0);
        std::copy_n(vyr::AsBytes(field).data(), field.size() * sizeof(char16_t), &file.bytes[entry]);
        vyr::StoreLe<std::uint16_t>(file.bytes, entry + kNameLength, length);
        return file;
    };
    static constexpr char16_t kLoneSurrogateUnits[] = {u'A', 0xD800, u'B'};
    constexpr std::u16string_view kLoneSurrogate(kLoneSurrogateUnits, std::size(kLoneSurrogateUnits));
    const auto units = [](std::u16string_view text) { return static_cast<std::uint16_t>((text.size() + 1) * 2); };
    // The storage's digest covers the names, so each of these would be a changed file but for the rule.
    const std::pair<const char*, Installer> malformed[] = {
        {"an odd length", renamed(u"AB", u"AB", 7)},
        {"a length beyond the field", renamed(u"AB", u"AB", 66)},
        {"a length of the field, the rest zeros", renamed(u"AB", u"AB", 64)},
        {"no character", renamed(u"AB", u"", 2)},
        {"a terminator behind its length", renamed(u"AB", u"ABC", units(u"AB"))},
        {"a slash", renamed(u"AB", u"A/", units(u"A/"))},
        {"a colon", renamed(u"AB", u"A:", units(u"A:"))},
        {"the name of the storage that holds it", renamed(u"AB", u".", units(u"."))},
        {"the name of the one above", renamed(u"AB", u"..", units(u".."))},
        {"a name that another has but for case", renamed(u"AB", u"a", units(u"a"))},
        {"the same beyond ASCII", renamed(u"AB", u"\u0101", units(u"\u0101"))},
        {"a name that 7z shows as another's", renamed(u"AB", u"[5]DigitalSignature", units(u"[5]DigitalSignature"))},
        {"a surrogate without its partner, which unar leaves out",
         renamed(u"AB", kLoneSurrogate, units(kLoneSurrogate))},
    };
    for (const auto& [what, file] : malformed)
        EXPECT_EQ(Verify(file), kMisread) << what;
    // Names that differ, but that one rule or reader takes as one: by lowercase (olefile) and not by uppercase, also
    // beyond the first plane, or packed as an installer packs them and as they stand (7z and unar show both as "00").
    const std::tuple<const char*, std::u16string_view, std::u16string_view> alike[] = {
        {"by lowercase", u"k", u"\u212A"},
        {"beyond the first plane", u"\U00010400", u"\U00010428"},
        {"by a lowercase of two characters", u"\u0130", u"i\u0307"},
        {"packed and not", u"00", u"\u3800"}};
    for (const auto& [what, first, second] : alike)
    {
        Installer file = renamed(u"A", first, units(first));
        const std::size_t entry = file.Entry(u"AB");
        std::fill_n(&file.bytes[entry], kNameLength, 0);
        std::copy_n(vyr::AsBytes(second).data(), second.size() * sizeof(char16_t), &file.bytes[entry]);
        vyr::StoreLe<std::uint16_t>(file.bytes, entry + kNameLength, units(second));
        EXPECT_EQ(Verify(file), kMisread) << what;
    }

    // Below the root too, where the file is a compound file all the same.
    const std::pair<const char*, Installer> below[] = {
        {"a NUL", renamed(u"first", u"fi\0st", units(u"first"))},
        {"a backslash", renamed(u"second", u"..\\..\\x", units(u"..\\..\\x"))},
        {"a name that another has but for case", renamed(u"first", u"INNER", units(u"INNER"))},
    };
    for (const auto& [what, file] : below)
        EXPECT_EQ(Verify(file).code, filesystem_services::detail::kMisreadTree) << what;
}

TEST_F(MsiTest, ACatalogueVouchesForThePlainBytes)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "listed.cat", test::ReadFile(FixturePath("listed.cat")));
    test::VerifierHarness harness({.roots = {test::Pki("root.pem")}, .catalogs = folder.Path()});
    EXPECT_TRUE(harness.VerifyFile(FixturePath("unsigned.msi")).IsTrusted());
    EXPECT_TRUE(harness.VerifyFile(FixturePath("stranger.msi")).IsTrusted());
    EXPECT_FALSE(harness.VerifyFile(FixturePath("expired.msi")).IsTrusted());
    // But not for a file whose names readers read otherwise, even where the signature in the file is not read.
    EXPECT_EQ(harness.VerifyFile(FixturePath("nul-in-name.msi")).code, filesystem_services::detail::kMisreadTree);
    harness.settings.flags =
        harness.settings.flags | filesystem_services::VerificationFlag::DontLookupEmbeddedSignature;
    EXPECT_TRUE(harness.VerifyFile(FixturePath("unsigned.msi")).IsTrusted());
    EXPECT_EQ(harness.VerifyFile(FixturePath("nul-in-name.msi")).code, filesystem_services::detail::kMisreadTree);
}

TEST_F(MsiTest, DamageIsNeverTrusted)
{
    constexpr vyr::result_t kEncodingError = vyr::MakeResult(0x80040002);
    const struct
    {
        const char* what;
        const char* name;
        void (*damage)(Installer&);
        vyr::result_t code;
    } cases[] = {
        {"no whole header", "rsa.msi", [](Installer& f) { f.bytes.resize(kSectorSize - 1); }, vyr::sFalse},
        {"sectors of 64 bytes", "rsa.msi", [](Installer& f) { f.bytes[kSectorShift] = 6; }, vyr::sFalse},
        {"sectors of 2 GiB", "rsa.msi", [](Installer& f) { f.bytes[kSectorShift] = 31; }, vyr::sFalse},
        // The directory's entries repeat, and the root's with them.
        {"directory chain loops", "rsa.msi",
         [](Installer& f) { f.Set(f.FatEntry(f.Get(kDirStart)), f.Get(kDirStart)); },
         filesystem_services::detail::kMisreadTree},
        {"a free entry hides a stream named like another", "rsa.msi",
         [](Installer& f) {
             // The summary's entry is the last in the tree, and the two after it are free.
             const std::size_t last = f.Entry(kSummaryName);
             const std::size_t free = last + kEntrySize;
             std::copy_n(&f.bytes[last], kEntrySize, &f.bytes[free + kEntrySize]);
             const std::uint32_t lastId = f.Get(f.Entry(kSignatureName) + kRightSibling);
             f.Set(last + kRightSibling, lastId + 1);
             f.Set(free + kLeftSibling, lastId + 2);
         },
         filesystem_services::detail::kMisreadTree},
        {"a root entry named like a stream", "rsa.msi",
         [](Installer& f) {
             const std::size_t last = f.Entry(kSummaryName);
             std::copy_n(&f.bytes[last], kEntrySize, &f.bytes[last + kEntrySize]);
             f.bytes[last + kEntrySize + kType] = kRootType;
             f.Set(last + kRightSibling, f.Get(f.Entry(kSignatureName) + kRightSibling) + 1);
         },
         filesystem_services::detail::kMisreadTree},
        {"siblings loop", "rsa.msi",
         [](Installer& f) { f.Set(f.Entry(kSummaryName) + kLeftSibling, f.Get(f.Root() + kChild)); }, vyr::sFalse},
        {"name without terminator", "rsa.msi", [](Installer& f) { f.bytes[f.Entry(kSummaryName) + kNameLength] = 1; },
         vyr::errInvalidSize},
        {"empty signature", "rsa.msi", [](Installer& f) { f.Set(f.Entry(kSignatureName) + kSize, 0); }, kEncodingError},
        {"short metadata digest", "metadata.msi", [](Installer& f) { f.Set(f.Entry(kMetadataName) + kSize, 20); },
         kEncodingError},
        {"chain ends early", "rsa.msi", [](Installer& f) { f.Set(f.FatEntry(f.LargeStreamStart()), kEndOfChain); },
         vyr::errInvalidSize},
        {"mini sector beyond the mini stream", "rsa.msi",
         [](Installer& f) { f.Set(f.Entry(kSummaryName) + kStartSector, 1 << 26); }, vyr::errOutOfRange},
        {"4 GiB from a looping chain", "rsa.msi",
         [](Installer& f) {
             const std::uint32_t sector = f.LargeStreamStart();
             f.Set(f.FatEntry(sector), sector);
             f.Set(f.Entry(kSummaryName) + kStartSector, sector);
             f.Set(f.Entry(kSummaryName) + kSize, UINT32_MAX);
         },
         vyr::errInvalidSize},
        {"streams that fit in the file only one by one", "rsa.msi",
         [](Installer& f) {
             const std::uint32_t sector = f.LargeStreamStart();
             f.Set(f.FatEntry(sector), sector);
             f.Set(f.Entry(kSummaryName) + kStartSector, sector);
             f.Set(f.Entry(kSummaryName) + kSize, static_cast<std::uint32_t>(f.bytes.size()));
         },
         vyr::errInvalidSize},
        {"storages share an entry", "storages.msi",
         [](Installer& f) { f.Set(f.Entry(u"first") + kLeftSibling, f.Get(f.Entry(u"inner") + kChild)); },
         vyr::errAlreadyExists},
        {"a second root in a storage's tree", "storages.msi",
         [](Installer& f) { f.bytes[f.Entry(u"first") + kType] = kRootType; },
         filesystem_services::detail::kMisreadTree},
        {"storage holds its ancestor", "storages.msi",
         [](Installer& f) { f.Set(f.Entry(u"inner") + kChild, f.Get(f.Root() + kChild)); }, vyr::errAlreadyExists},
    };
    for (const auto& row : cases)
    {
        Installer file(row.name);
        row.damage(file);
        const Verdict verdict = Verify(file);
        EXPECT_EQ(verdict.code, row.code) << row.what;
        EXPECT_FALSE(Verdict(vyr::sFalse, verdict.flags).IsTrusted()) << row.what;
    }
}

TEST_F(MsiTest, ArchivesWhereTheSignatureDoesNotReachAreTampering)
{
    // Each reader finds its archive. unzip: behind the sectors in use, in a sector that the unsigned tables give to the
    // FAT, the directory, the mini stream or the signature, in entries of the header or the FAT that nothing reads,
    // behind a stream's size, behind the mini stream's, in a free sector, in a directory entry's state bits and times
    // that nothing signs without an extended digest, or in an unsigned attribute of the signature. 7z: in a free
    // sector before the last 64 KiB. bsdtar: a volume at 32 KiB in free sectors or in the signature. cabextract: in
    // the signature.
    for (const char* name :
         {"appended-zip.msi", "fat-over-zip.msi", "directory-over-zip.msi", "mini-stream-over-zip.msi",
          "signature-over-zip.msi", "zip-in-header.msi", "zip-in-fat-entries.msi", "zip-in-stream-slack.msi",
          "zip-in-mini-stream-slack.msi", "zip-in-free-sector.msi", "zip-end-in-times.msi",
          "zip-in-unsigned-attribute.msi", "7z-in-free-sector.msi", "iso-in-free-sectors.msi", "iso-in-signature.msi",
          "cab-in-unsigned-attribute.msi"})
        EXPECT_EQ(Verify(Installer(name)), kChanged) << name;
}

TEST_F(MsiTest, BytesBehindTheSectorsInUseAreTampering)
{
    // The header's DIFAT lists no more than its count, which may be high but covers only sectors of the file; zeros
    // fill the rest of a larger header sector.
    Installer counted("metadata.msi");
    counted.Set(kFatCount, 2);
    EXPECT_EQ(Verify(counted), kTrusted);
    counted.Set(kFirstFatSector + sizeof(std::uint32_t), kZipEndSignature);
    EXPECT_EQ(Verify(counted), kChanged);
    Installer larger("rsa.msi");
    larger.bytes = LayOutAnew(larger, 12);
    larger.bytes[kSectorSize] = 1;
    EXPECT_EQ(Verify(larger), kChanged);

    // Free sectors at the end are blank.
    Installer padded("metadata.msi");
    const auto sector = static_cast<std::uint32_t>(padded.bytes.size() / kSectorSize - 1);
    padded.bytes.resize(padded.bytes.size() + kSectorSize);
    EXPECT_EQ(Verify(padded), kTrusted);

    // So is all that follows the last sector that the FAT has an entry for, however far it reaches: forge_room.py put
    // a tar archive there, and zeros over the last 64 KiB.
    EXPECT_EQ(Verify(Installer("tar-behind-last-sector.msi")), kChanged);
    Installer blank("rsa.msi");
    blank.bytes.resize(blank.bytes.size() + 100'000);
    EXPECT_EQ(Verify(blank), kTrusted);

    // Nor, near the end, what follows a name or a stream's class id.
    for (const std::size_t field : {kNameLength - 1, kClsid})
    {
        Installer named("metadata.msi");
        named.bytes[named.Entry(kSummaryName) + field] = 1;
        EXPECT_EQ(Verify(named), kChanged) << field;
    }

    // Without an extended digest nothing reads or signs an entry's state bits and times, which may hold values other
    // than zeros.
    EXPECT_EQ(Verify(Installer("rsa.msi")), kTrusted);

    // Nothing reads the FAT's entry for a free sector, which holds no more than a sector's number or a marker.
    Installer strayEntry = padded;
    strayEntry.Set(strayEntry.FatEntry(sector), kZipEndSignature);
    EXPECT_EQ(Verify(strayEntry), kChanged);

    Installer marked = padded;
    marked.bytes[(sector + 1) * kSectorSize] = 1;
    EXPECT_EQ(Verify(marked), kChanged);
    // The FAT gives this sector a chain of its own, but nothing uses that chain.
    marked.Set(marked.FatEntry(sector), kEndOfChain);
    EXPECT_EQ(Verify(marked), kChanged);

    // Further from the end, a file signed anew in place may keep its old signature in a free sector.
    constexpr std::size_t kWindowSectors = filesystem_services::kZipEndSearchSize / kSectorSize + 1;
    Installer resigned = padded;
    resigned.bytes.resize(resigned.bytes.size() + kWindowSectors * kSectorSize);
    const std::size_t signature = resigned.Find(vyr::AsBytes("Example Signing CA")) / kSectorSize * kSectorSize;
    std::copy_n(&resigned.bytes[signature], kSectorSize, &resigned.bytes[(sector + 1) * kSectorSize]);
    EXPECT_EQ(Verify(resigned), kTrusted);
    std::copy_n(&resigned.bytes[signature], kSectorSize, resigned.bytes.end() - kSectorSize);
    EXPECT_EQ(Verify(resigned), kChanged);

    // A table may own a sector more than it needs: a FAT sector with every entry free, or a directory sector of free
    // entries.
    Installer spareFat = padded;
    std::fill_n(&spareFat.bytes[(sector + 1) * kSectorSize], kSectorSize, 0xFF);
    spareFat.Set(kFirstFatSector + sizeof(std::uint32_t), sector);
    spareFat.Set(kFatCount, 2);
    EXPECT_EQ(Verify(spareFat), kTrusted);
    std::uint32_t lastDirectorySector = spareFat.Get(kDirStart);
    while (padded.Get(padded.FatEntry(lastDirectorySector)) != kEndOfChain)
        lastDirectorySector = padded.Get(padded.FatEntry(lastDirectorySector));
    Installer spareDirectory = padded;
    spareDirectory.Set(spareDirectory.FatEntry(lastDirectorySector), sector);
    spareDirectory.Set(spareDirectory.FatEntry(sector), kEndOfChain);
    for (std::size_t entry = (sector + 1) * kSectorSize; entry < spareDirectory.bytes.size(); entry += kEntrySize)
        std::fill_n(&spareDirectory.bytes[entry + kLeftSibling], 3 * sizeof(std::uint32_t), 0xFF);
    EXPECT_EQ(Verify(spareDirectory), kTrusted);
}

/// A header of version 3 and its sectors, zeros but where the test writes.
Bytes MakeCompoundFile(std::size_t sectors)
{
    Bytes file((sectors + 1) * kSectorSize);
    file[kMajorVersion] = 3;
    vyr::StoreLe<std::uint16_t>(file, kByteOrder, 0xFFFE);
    file[kSectorShift] = 9;
    file[kMiniSectorShift] = 6;
    vyr::StoreLe<std::uint32_t>(file, kMiniCutoff, 4096);
    return file;
}

TEST(CompoundFileSectors, EndsAChainWhereItLeavesTheFile)
{
    // The header, a FAT and one more sector, which links to a sector far behind the end. Each such link would cost
    // memory but no byte of the file.
    Bytes file = MakeCompoundFile(2);
    vyr::StoreLe<std::uint32_t>(file, kSectorSize + sizeof(std::uint32_t), 1 << 20);
    filesystem_services::detail::MemoryStreamReader reader(file);
    filesystem_services::detail::CompoundFileSectors sectors(nullptr);
    ASSERT_EQ(sectors.Init(&reader), vyr::sOK);

    std::uint32_t sector = 0;
    EXPECT_EQ(sectors.GetSectByIndex(1, 1, sector), vyr::errOutOfRange);
    EXPECT_EQ(sectors.GetSectByIndex(2, 1, sector), vyr::errOutOfRange);
}

/// Records where each read begins.
class RecordingReader final : public filesystem_services::IStreamReader
{
public:
    explicit RecordingReader(vyr::ByteRange bytes) : memory_(bytes) {}

    std::uint32_t AddRef() noexcept override { return 0; }
    std::uint32_t Release() noexcept override { return 0; }
    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override
    {
        return memory_.QueryInterface(iid, out);
    }
    std::uint64_t GetSize() override { return memory_.GetSize(); }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        offsets.push_back(position);
        return memory_.Read(position, buffer, size);
    }

    std::vector<std::uint64_t> offsets;

private:
    filesystem_services::detail::MemoryStreamReader memory_;
};

TEST(CompoundFileSectors, ReadsEachSectorOnce)
{
    Bytes file = MakeCompoundFile(2);
    file[2 * kSectorSize] = 1;
    RecordingReader reader(file);
    filesystem_services::detail::CompoundFileSectors sectors(nullptr);
    ASSERT_EQ(sectors.Init(&reader), vyr::sOK);
    vyr::ByteRange view;
    for (const std::uint32_t sector : {0U, 1U, 0U, 1U})
    {
        ASSERT_EQ(sectors.GetSector(sector, view), vyr::sOK);
        EXPECT_EQ(view.size(), kSectorSize);
        EXPECT_EQ(view[0], sector);
    }
    // The header lies before the first sector, which lies before the second.
    EXPECT_EQ(reader.offsets, (std::vector<std::uint64_t>{0, kSectorSize, 2 * kSectorSize}));
}

TEST(SectorCache, ServesAnOffsetFromTheBlockThatHoldsIt)
{
    filesystem_services::detail::SectorCache cache;
    const auto block = [](std::uint8_t first) {
        vyr::WindowBytes bytes(kSectorSize);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    };
    // The header at 0 and the first sector of 512 bytes behind it, inserted in either order.
    EXPECT_EQ(cache.Insert(kSectorSize, block(1)).size(), kSectorSize);
    EXPECT_EQ(cache.Insert(0, block(0)).size(), kSectorSize);
    const struct
    {
        std::uint64_t offset;
        std::size_t size;
        std::uint8_t first;
    } cases[] = {{0, kSectorSize, 0},           {300, 212, 44},    {kSectorSize - 1, 1, 255},
                 {kSectorSize, kSectorSize, 1}, {600, 424, 89},    {2 * kSectorSize - 1, 1, 0},
                 {2 * kSectorSize, 0, 0},       {UINT64_MAX, 0, 0}};
    for (const auto& row : cases)
    {
        const vyr::ByteRange view = cache.Find(row.offset);
        EXPECT_EQ(view.size(), row.size) << row.offset;
        if (!view.empty())
        {
            EXPECT_EQ(view[0], row.first) << row.offset;
        }
    }
    // A block that begins where another ends is a block of its own.
    EXPECT_EQ(cache.Insert(2 * kSectorSize, block(2))[0], 2);
    EXPECT_EQ(cache.Find(2 * kSectorSize)[0], 2);
}

TEST(MsiSamples, AreTrusted)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string name : {"putty.msi", "minimal-signed-with-signtool.msi"})
    {
        // One of the anchors is an intermediate, which can only be trusted directly.
        test::VerifierHarness harness({.trusted = {test::SamplePath("anchors/" + name + ".pem")}},
                                      "2026-12-26T00:00:00Z");
        EXPECT_EQ(harness.VerifyFile(test::SamplePath("msi/" + name)).Masked(), kTrusted) << name;
    }
}

} // namespace
