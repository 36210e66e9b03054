// Installers and other compound files, signed by osslsigncode and then changed or damaged.
#include <support/command.h>
#include <support/verifier_harness.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test::Bytes;
using test::Verdict;

const Verdict kTrusted(vyr::sOK, 0x20005);
const Verdict kChanged(vyr::sFalse, 0x20061);
const Verdict kUnsigned(vyr::sFalse, 0);

constexpr std::uint32_t kVerdictMask = 0x224F7;
constexpr std::size_t kSectorSize = 512;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

// Fields of the header.
constexpr std::size_t kSectorShift = 0x1E;
constexpr std::size_t kDirStart = 0x30;
constexpr std::size_t kFirstFatSector = 0x4C;
// Fields of a directory entry.
constexpr std::size_t kNameLength = 0x40;
constexpr std::size_t kLeftSibling = 0x44;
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

Verdict Masked(Verdict verdict)
{
    return {verdict.code, verdict.flags & kVerdictMask};
}

class MsiTest : public testing::Test
{
protected:
    Verdict Verify(const Installer& file) { return Masked(harness_.Verify(file.bytes)); }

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
    EXPECT_EQ(Masked(harness_.VerifyFile(path)), kTrusted);

    Bytes bytes = test::ReadFile(path);
    bytes[vyr::AsText(bytes).rfind("large stream")] ^= 1;
    EXPECT_EQ(Masked(harness_.Verify(bytes)), kChanged);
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
        {"directory chain loops", "rsa.msi",
         [](Installer& f) { f.Set(f.FatEntry(f.Get(kDirStart)), f.Get(kDirStart)); }, vyr::sFalse},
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

TEST(MsiSamples, AreTrusted)
{
    SKIP_WITHOUT_SAMPLES();
    for (const std::string name : {"putty.msi", "minimal-signed-with-signtool.msi"})
    {
        // One of the anchors is an intermediate, which can only be trusted directly.
        test::VerifierHarness harness({.trusted = {test::SamplePath("anchors/" + name + ".pem")}},
                                      "2026-12-26T00:00:00Z");
        EXPECT_EQ(Masked(harness.VerifyFile(test::SamplePath("msi/" + name))), kTrusted) << name;
    }
}

} // namespace
