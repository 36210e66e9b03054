// Signed PE images and cabinets, changed after signing.
#include "fixtures.h"

#include <support/command.h>

#include <gtest/gtest.h>

#include <sstream>

namespace test {
namespace {

using vyr::LoadLe;
using vyr::StoreLe;

// The layout of the 64-bit fixture.
constexpr std::size_t kSectionCount = 0x86;
constexpr std::size_t kOptionalHeaderSize = 0x94;
constexpr std::size_t kOptionalHeader = 0x98;
constexpr std::size_t kCheckSum = kOptionalHeader + 64;
constexpr std::size_t kDirectoryCount = kOptionalHeader + 108;
constexpr std::size_t kTableEntry = kOptionalHeader + 144;
constexpr std::size_t kSectionTable = kOptionalHeader + 240;
constexpr std::size_t kTable = 0x408;

struct Change
{
    const char* name;
    std::function<void(Bytes&)> apply;
    Verdict expected;
};

template <class T>
std::function<void(Bytes&)> Store(std::size_t offset, T value)
{
    return [=](Bytes& file) { StoreLe<T>(file, offset, value); };
}

void ExpectVerdicts(const Bytes& signedFile, const std::vector<Change>& changes)
{
    VerifierHarness harness;
    for (const Change& change : changes)
    {
        Bytes file = signedFile;
        change.apply(file);
        EXPECT_EQ(harness.Verify(file), change.expected) << change.name;
    }
}

/// The offsets below `end` at which a changed byte leaves the file trusted.
std::vector<std::size_t> UnprotectedOffsets(Bytes file, std::size_t end)
{
    VerifierHarness harness({.trusted = {Pki("ec.pem"), Pki("rsa.pem")}});
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < end; ++offset)
    {
        file[offset] ^= 0x04;
        if (harness.Verify(file).IsTrusted())
            offsets.push_back(offset);
        file[offset] ^= 0x04;
    }
    return offsets;
}

TEST(PeImage, ProtectsEveryByteButTheChecksum)
{
    const std::vector<std::size_t> checksum = {kCheckSum, kCheckSum + 1, kCheckSum + 2, kCheckSum + 3};
    EXPECT_EQ(UnprotectedOffsets(Fixture("rsa-sha256.exe"), kTable), checksum);
    EXPECT_EQ(UnprotectedOffsets(Fixture("ec-sha256.exe"), 0x220), checksum);
}

TEST(PeImage, JudgesItsCertificateTable)
{
    const Bytes image = Fixture("rsa-sha256.exe");
    ASSERT_EQ(LoadLe<std::uint32_t>(image, kTableEntry), kTable);
    const auto tableSize = LoadLe<std::uint32_t>(image, kTableEntry + 4);
    const std::size_t signatureEnd = kTable + 12 + vyr::LoadBe<std::uint16_t>(image, kTable + 10);
    const auto growTable = [&](Bytes& file) {
        file.resize(file.size() + 64, 0xCC);
        StoreLe<std::uint32_t>(file, kTableEntry + 4, tableSize + 64);
    };

    ExpectVerdicts(
        image,
        {
            {"a changed section", Store<std::uint8_t>(0x210, 0), kTampered},
            {"a changed signature value", [&](Bytes& file) { file[signatureEnd - 1] ^= 1; }, kTampered},
            {"bytes behind the table", [](Bytes& file) { file.resize(file.size() + 8); }, kTampered},
            {"spare bytes in the table", growTable, kTrusted},
            {"an unparsable signature", Store<std::uint32_t>(kTable + 12, 0xFFFFFFFF), {vyr::sFalse, 0x20081}},
            {"a table beyond the file", Store<std::uint32_t>(kTableEntry + 4, tableSize + 1), kUnsigned},
            {"a table whose end wraps", Store<std::uint32_t>(kTableEntry + 4, 0xFFFFFFF8), kUnsigned},
            {"a section that reaches into the table", Store<std::uint32_t>(kSectionTable + 16, 0x209), kUnsigned},
            {"a section whose end wraps", Store<std::uint32_t>(kSectionTable + 16, 0xFFFFFF00), kUnsigned},
            {"no sections", Store<std::uint16_t>(kSectionCount, 0), kTampered},
            {"four directories", Store<std::uint32_t>(kDirectoryCount, 4), kUnsigned},
            {"a ROM image", Store<std::uint16_t>(kOptionalHeader, 0x107), kUnsigned},
            {"an entry longer than the table", Store<std::uint32_t>(kTable, tableSize + 1), kUnsigned},
            {"an entry shorter than its header", Store<std::uint32_t>(kTable, 7), kUnsigned},
            {"an old revision", Store<std::uint16_t>(kTable + 4, 0x100), kUnsigned},
            {"another certificate type", Store<std::uint16_t>(kTable + 6, 1), kUnsigned},
        });
}

TEST(PeImage, IgnoresATableThatWouldHideItsHeaders)
{
    const auto moveTableIntoSectionTable = [](Bytes& file) {
        constexpr std::uint32_t kInside = kSectionTable + 24;
        const Bytes table(file.begin() + kTable, file.end());
        file.resize(kTable);
        file.insert(file.begin() + kInside, table.begin(), table.end());
        StoreLe<std::uint32_t>(file, kSectionTable + 20, 0);
        StoreLe<std::uint32_t>(file, kTableEntry, kInside);
    };
    ExpectVerdicts(Fixture("rsa-sha256.exe"),
                   {
                       {"a table inside the section table", moveTableIntoSectionTable, kUnsigned},
                       {"sections over the table's entry", Store<std::uint16_t>(kOptionalHeaderSize, 151), kUnsigned},
                       {"sections right behind that entry", Store<std::uint16_t>(kOptionalHeaderSize, 152), kTampered},
                   });
}

TEST(Cabinet, ProtectsEveryByteButThoseThatSigningChanges)
{
    const Bytes cabinet = Fixture("rsa-sha256.cab");
    // A reserved word and the unused half of the signature's locator.
    const std::vector<std::size_t> expected = {4, 5, 6, 7, 52, 53, 54, 55, 56, 57, 58, 59};
    std::vector<std::size_t> unprotected = UnprotectedOffsets(cabinet, LoadLe<std::uint32_t>(cabinet, 8));
    // A signature that is cut short by its padding is still whole.
    std::erase(unprotected, 48);
    EXPECT_EQ(unprotected, expected);
}

TEST(Cabinet, JudgesItsHeader)
{
    const Bytes cabinet = Fixture("rsa-sha256.cab");
    const auto dataSize = LoadLe<std::uint32_t>(cabinet, 8);
    const auto signatureSize = LoadLe<std::uint32_t>(cabinet, 48);
    ExpectVerdicts(cabinet,
                   {
                       {"changed data", [&](Bytes& file) { file[dataSize - 1] ^= 1; }, kTampered},
                       {"bytes behind the signature", [](Bytes& file) { file.push_back(0); }, kTrusted},
                       {"a signature inside the data", Store<std::uint32_t>(44, dataSize - 1), kUnsigned},
                       {"a signature beyond the file", Store<std::uint32_t>(48, signatureSize + 1), kUnsigned},
                       {"a signature whose end wraps", Store<std::uint32_t>(48, 0xFFFFFFFF), kUnsigned},
                       {"a locator that is too short", Store<std::uint16_t>(42, 8), kUnsigned},
                       {"sub-areas beyond the reserve", Store<std::uint16_t>(40, 4), {vyr::errInvalidSignature, 0}},
                       {"truncated data", [&](Bytes& file) { file.resize(dataSize - 1); }, {vyr::errInvalidSize, 0}},
                       {"a truncated header", [](Bytes& file) { file.resize(35); }, kUnsigned},
                   });
}

/// Signed cabinets of names as gcab writes them and as a forger would (cabinet_names.py), among them one whose header
/// names another table of files than the one behind its folders, which cabextract reads: each is trusted where
/// cabextract, 7z, bsdtar, unar and gcab, run here, all write every file inside their folder under the name it has, and
/// only there; osslsigncode verifies each of those.
TEST(Cabinet, IsTrustedWhereEveryReaderWritesItsFilesAsNamed)
{
    const std::vector<std::string> cabinets = ListFolder(FixturePath("cabinet-names"));
    std::string paths;
    for (const std::string& path : cabinets)
        paths += " " + path;
    std::istringstream readings(RunShell(FixturePath("cabinet_names.py") + " read" + paths).output);
    VerifierHarness harness;
    std::size_t trusted = 0;
    std::size_t read = 0;
    for (std::string line; std::getline(readings, line); ++read)
    {
        const std::string path = line.substr(0, line.find('\t'));
        const bool alike = line.substr(path.size()) == "\talike";
        EXPECT_EQ(harness.Verify(ReadFile(path)).IsTrusted(), alike) << line;
        if (!alike)
            continue;
        ++trusted;
        EXPECT_NE(RunShell("osslsigncode verify -CAfile " + Pki("root.pem") + " -in " + path + " 2>&1")
                      .output.find("Signature verification: ok"),
                  std::string::npos)
            << path;
    }
    EXPECT_EQ(read, cabinets.size());
    // Honest ones and forged ones alike.
    EXPECT_GE(trusted, 5U);
    EXPECT_GE(read - trusted, 14U);
}

/// A catalogue vouches for every byte of a cabinet, but not for names that readers write otherwise: of two unsigned
/// cabinets that it lists, the one whose second file every reader above writes elsewhere than "../a.txt" says is not
/// trusted, and the other is.
TEST(Cabinet, IsReadUnderItsOwnNamesThroughACatalogue)
{
    const TempFolder catalogues;
    WriteFile(catalogues / "listed.cat", Fixture("catalogued-cabinets/listed.cat"));
    VerifierHarness harness({.roots = {Pki("root.pem")}, .catalogs = catalogues.Path()});
    EXPECT_TRUE(harness.Verify(Fixture("catalogued-cabinets/two-names.cab"), "two-names.cab").IsTrusted());
    EXPECT_FALSE(harness.Verify(Fixture("catalogued-cabinets/parent.cab"), "parent.cab").IsTrusted());
}

TEST(Cabinet, BytesBehindItsSignatureAreTampering)
{
    // Zeros are padding. A zip there is listed by unzip, also when the unsigned locator stretches the signature over
    // it or moves the signature behind it.
    for (const char* name : {"appended-zip.cab", "stretched-signature.cab", "zip-before-signature.cab"})
        EXPECT_EQ(VerifierHarness().Verify(Fixture(name)), kTampered) << name;
    const auto signatureSize = LoadLe<std::uint32_t>(Fixture("rsa-sha256.cab"), 48);
    ExpectVerdicts(Fixture("rsa-sha256.cab"),
                   {
                       {"a byte behind the signature", [](Bytes& file) { file.push_back(1); }, kTampered},
                       {"a byte behind zeros",
                        [](Bytes& file) {
                            file.resize(file.size() + 8);
                            file.push_back(1);
                        },
                        kTampered},
                       {"zeros inside the stated size",
                        [&](Bytes& file) {
                            file.resize(file.size() + 8);
                            StoreLe<std::uint32_t>(file, 48, signatureSize + 8);
                        },
                        kTrusted},
                       {"a byte inside the stated size",
                        [&](Bytes& file) {
                            file.push_back(1);
                            StoreLe<std::uint32_t>(file, 48, signatureSize + 1);
                        },
                        kTampered},
                       {"zeros before the signature",
                        [&](Bytes& file) {
                            const auto offset = LoadLe<std::uint32_t>(file, 44);
                            file.insert(file.begin() + offset, 8, 0);
                            StoreLe<std::uint32_t>(file, 44, offset + 8);
                        },
                        kTrusted},
                   });
}

/// Made by forge_room.py. osslsigncode calls the signatures in unsigned attributes, in algorithm parameters and behind
/// the signature good, and unzip, Python's zipfile, jar, 7z, cabextract, bsdtar, lhasa, unrar-free or arj open each
/// archive.
TEST(UncoveredRoom, AnArchiveWhereTheSignatureDoesNotReachIsTampering)
{
    for (const char* name : {"zip-in-unsigned-attributes.exe",
                             "7z-in-unsigned-attributes.exe",
                             "cab-in-unsigned-attributes.exe",
                             "iso-in-unsigned-attributes.exe",
                             "zip-inside-entry.exe",
                             "zip-in-second-entry.exe",
                             "7z-in-second-entry.exe",
                             "zip-in-algorithm-parameters.exe",
                             "zip64-in-unsigned-attributes.exe",
                             "reserved-cab-in-unsigned-attributes.exe",
                             "lha-in-unsigned-attributes.exe",
                             "rar-in-unsigned-attributes.exe",
                             "zip-in-unsigned-attributes.cab",
                             "cab-in-unsigned-attributes.cab",
                             "zip-in-unsigned-attributes.cat",
                             "iso-in-unsigned-attributes.cat",
                             "zip-in-unsigned-attributes.p7x",
                             "zip-end-far-from-the-end.exe",
                             "zip-local-header-in-unsigned-attributes.exe",
                             "zeroed-7z-in-unsigned-attributes.exe",
                             "tar-in-unsigned-attributes.exe",
                             "shifted-iso-in-unsigned-attributes.exe",
                             "dmg-in-unsigned-attributes.exe",
                             "cab-with-files-in-header-in-unsigned-attributes.exe",
                             "headless-rar-in-unsigned-attributes.exe",
                             "arj-in-unsigned-attributes.exe",
                             "lha-in-unsigned-attributes.cab",
                             "arj-in-unsigned-attributes.cab"})
        EXPECT_EQ(VerifierHarness().Verify(Fixture(name), name), kTampered) << name;
}

/// Made by forge_room.py: a catalogue and a .p7x file in which 7z told no type finds a squashfs image, a tar or a cpio
/// archive, kinds that no detector looks for. Readers search all of a file that is only a signature, so what it holds
/// beyond the structures of a signature ends its trust, and that of the members that a catalogue lists. Behind the
/// signers, where openssl reads no element, it makes the signature malformed.
TEST(UncoveredRoom, AFileThatIsOnlyASignatureHoldsNothingElse)
{
    const std::vector<std::string> catalogues = {"squashfs-in-unknown-attribute.cat", "tar-behind-signer-infos.cat"};
    for (const std::string& name :
         {catalogues[0], std::string("tar-in-unknown-attribute.p7x"), std::string("cpio-behind-encoding.p7x")})
        EXPECT_EQ(VerifierHarness().Verify(Fixture(name), name), kTampered) << name;
    const Verdict malformed(vyr::sFalse, 0x20081);
    EXPECT_EQ(VerifierHarness().Verify(Fixture(catalogues[1]), catalogues[1]), malformed);
    Bytes padded = Fixture("../package/fixtures/sizes.p7x");
    padded.resize(padded.size() + 64);
    EXPECT_EQ(VerifierHarness().Verify(padded, "padded.p7x"), kTrusted);

    for (const std::string& name : catalogues)
    {
        const TempFolder folder;
        WriteFile(folder / name, Fixture(name));
        VerifierHarness harness({.roots = {Pki("root.pem")}, .catalogs = folder.Path()});
        EXPECT_FALSE(harness.VerifyFile(FixturePath("unsigned32.exe")).IsTrusted()) << name;
    }
}

/// Made by forge_content.py: a zip behind the signed content, inside the field that holds it, in the PKCS #7 form and
/// in CMS's OCTET STRING. unzip lists it; osslsigncode refuses each file.
TEST(UncoveredRoom, BytesBehindTheSignedContentMakeTheSignatureMalformed)
{
    const Verdict malformed(vyr::sFalse, 0x20081);
    for (const char* name : {"zip-after-indirect-data.exe", "zip-after-indirect-data-in-octets.exe",
                             "zip-after-trust-list.cat", "zip-after-indirect-data.p7x"})
        EXPECT_EQ(VerifierHarness().Verify(Fixture(name), name), malformed) << name;
}

TEST(UncoveredRoom, ACatalogueLeavesItsMembersCertificateTableUncovered)
{
    const TempFolder catalogues;
    WriteFile(catalogues / "trusted.cat",
              ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/signatures/fixtures/trusted.cat")));
    VerifierHarness harness({.roots = {Pki("root.pem")}, .catalogs = catalogues.Path()});
    const Verdict trustedByCatalogue(vyr::sOK, 0x9105);
    ASSERT_EQ(harness.VerifyFile(FixturePath("unsigned32.exe")), trustedByCatalogue);
    for (const char* name : {"zip-in-table-of-member.exe", "7z-in-table-of-member.exe"})
        EXPECT_EQ(harness.VerifyFile(FixturePath(name)), Verdict(vyr::sFalse, 0x9161)) << name;
}

} // namespace
} // namespace test
