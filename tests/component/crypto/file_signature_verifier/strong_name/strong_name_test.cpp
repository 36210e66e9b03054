#include "format_processors/pe_format.h"

#include <support/bytes.h>
#include <support/command.h>
#include <support/verifier_harness.h>
#include <support/watched_stream.h>

#include <gtest/gtest.h>

namespace {

using namespace test;
using filesystem_services::VerificationFlag;
namespace pe = filesystem_services::pe;

const Verdict kUnsigned(1, 0);
const Verdict kTrusted(0, 0x20405);
const Verdict kUnknownKey(1, 0x20441);
const Verdict kTampered(1, 0x20461);
const Verdict kMalformed(1, 0x20481);
const Verdict kNoKey(1, 0x20401);

/// A failure leaves only StrongNameSigned.
Verdict Failed(vyr::result_t code)
{
    return {code, 0x400};
}

// The layout that the compiler gives every PE32 fixture.
constexpr std::size_t kNtHeaders = 0x80;
constexpr std::size_t kOptionalHeader = kNtHeaders + pe::kNtHeadersPrefixSize;
constexpr std::size_t kSectionTable = kOptionalHeader + pe::kPe32.size;
constexpr std::size_t kSectionTableEnd = kSectionTable + 3 * pe::kSectionHeaderSize;
constexpr std::size_t kFirstSection = 0x200;
constexpr std::size_t kCliHeader = kFirstSection + 8;

std::string Fixture(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/strong_name/fixtures/" + name);
}

std::size_t Find(const Bytes& image, vyr::ByteRange pattern)
{
    const std::size_t offset = vyr::AsText(image).find(vyr::AsText(pattern));
    EXPECT_NE(offset, std::string_view::npos);
    return offset;
}

Bytes Patched(Bytes image, std::size_t offset, std::string_view hex)
{
    for (const std::uint8_t byte : FromHex(hex))
        image.at(offset++) = byte;
    return image;
}

struct StrongName : testing::Test
{
    VerifierHarness harness{{.trusted = {Fixture("identity.pem"), Fixture("cecil.pem")}}};
    const Bytes classic = ReadFile(Fixture("signed.dll"));
    const Bytes enhanced = ReadFile(Fixture("enhanced.dll"));
    /// Of the identity key's blob in `classic`.
    const std::size_t key = Find(classic, FromHex("00240000 04800000"));
};

TEST_F(StrongName, JudgesTheFixtures)
{
    const std::pair<const char*, Verdict> cases[] = {
        {"signed.dll", kTrusted},
        {"signed64.dll", kTrusted},
        {"unsigned.dll", kUnsigned},
        {"delayed.dll", kUnsigned},
        {"enhanced.dll", kTrusted},
        {"enhanced-self-countersigned.dll", kTampered},
        {"enhanced-signed-by-identity.dll", kTampered},
        // A good strong name does not make up for a stranger's Authenticode signature.
        {"authenticode.dll", {1, 0x20041}},
    };
    for (const auto& [name, verdict] : cases)
        EXPECT_EQ(harness.VerifyFile(Fixture(name)).Masked(), verdict) << name;
}

TEST_F(StrongName, VerifiesAPublishedAssembly)
{
    Bytes image = ReadFile(PackagePath("usr/lib/mono-cecil/Mono.Cecil.dll"));
    EXPECT_EQ(harness.Verify(image), kTrusted);
    EXPECT_EQ(VerifierHarness().Verify(image), kUnknownKey);
    image[image.size() / 4] ^= 1;
    EXPECT_EQ(harness.Verify(image), kTampered);
}

TEST_F(StrongName, OnlyTheIdentityKeyGivesTrust)
{
    EXPECT_EQ(VerifierHarness({.trusted = {Fixture("signature.pem")}}).Verify(enhanced), kUnknownKey);
    EXPECT_EQ(VerifierHarness({.distrusted = {Fixture("identity.pem")}}).Verify(enhanced), kUnknownKey);
    harness.settings.checker = nullptr;
    EXPECT_EQ(harness.Verify(classic), kUnknownKey);
}

TEST_F(StrongName, CoversEveryByteButTheChecksum)
{
    // The hash leaves out the padding between the section table and the first section, which compilers fill with
    // zeros: unar takes an ARC archive from there, and 7z with -tnsis an installer's data, so it must hold zeros.
    const std::size_t checksum = kOptionalHeader + pe::kCheckSumOffset;
    const std::size_t certificates = kOptionalHeader + pe::kPe32.DirectoryOffset(pe::kCertificateTableIndex);
    for (std::size_t offset = 0; offset < classic.size(); ++offset)
    {
        // What this entry points to is for the Authenticode check to judge.
        if (offset >= certificates && offset < certificates + pe::kDataDirectorySize)
            continue;
        Bytes image = classic;
        image[offset] ^= 0x40;
        const bool free = offset >= checksum && offset < checksum + pe::kCheckSumSize;
        ASSERT_EQ(harness.Verify(image).IsTrusted(), free) << offset;
        if (offset >= kSectionTableEnd && offset < kFirstSection)
        {
            ASSERT_EQ(harness.Verify(image).Masked(), kTampered) << offset;
        }
    }
}

TEST_F(StrongName, AnArchiveAfterTheImageIsTampering)
{
    // unzip lists the zip, and 7z the 7z archive, that follow the last section, and 7z told no type the squashfs
    // image there. Without a certificate table only zeros may follow the image.
    for (const char* name : {"appended-zip.dll", "appended-7z.dll", "appended-squashfs.dll"})
        EXPECT_EQ(harness.VerifyFile(Fixture(name)).Masked(), kTampered) << name;
    Bytes padded = ReadFile(Fixture("signed.dll"));
    padded.resize(padded.size() + 4096);
    EXPECT_TRUE(harness.Verify(padded).IsTrusted());
    padded.back() = 1;
    EXPECT_EQ(harness.Verify(padded).Masked(), kTampered);
}

TEST_F(StrongName, AnArchiveInFrontOfTheFirstSectionIsTampering)
{
    // Laid out with sections aligned to 4 KiB in the file, the image has room in front of its first section. lsar lists
    // the ARC archive there, and 7z with -tnsis the installer's data; sn -v says that both are strongnamed.
    EXPECT_EQ(harness.VerifyFile(Fixture("realigned.dll")).Masked(), kTrusted);
    const std::pair<const char*, std::string> cases[] = {{"arc-in-header.dll", "lsar "},
                                                         {"nsis-in-header.dll", "7z l -tnsis "}};
    for (const auto& [name, reader] : cases)
    {
        EXPECT_NE(RunShell(reader + Fixture(name)).output.find("payload.txt"), std::string::npos) << name;
        EXPECT_EQ(harness.VerifyFile(Fixture(name)).Masked(), kTampered) << name;
    }
}

TEST_F(StrongName, FollowsTheSettings)
{
    const std::pair<VerificationFlag, Verdict> cases[] = {
        {VerificationFlag::DontLookupCliStrongName, kUnsigned},
        {VerificationFlag::DontLookupEmbeddedSignature, kUnsigned},
        {VerificationFlag::DontValidateCertificates, {1, 0x60401}},
    };
    for (const auto& [flag, verdict] : cases)
    {
        harness.settings.flags = flag;
        EXPECT_EQ(harness.Verify(classic), verdict);
    }
    EXPECT_EQ(harness.result.signerKey.publicKeyKind, crypto::crypto_provider::PublicKeyType::Rsa);
    EXPECT_TRUE(ToHex(harness.result.signerKey.publicKey).starts_with("3082010a0282010100"));

    harness.settings.flags = VerificationFlag::DontLookupCatalogs;
    EXPECT_EQ(harness.Verify(Patched(classic, classic.size() - 1, "01")), Verdict(1, 0xA0461));
}

TEST_F(StrongName, TellsMalformedImagesApart)
{
    const std::size_t root = Find(classic, ToBytes("BSJB"));
    const std::size_t blobName = Find(classic, ToBytes("#Blob"));
    const std::size_t tablesName = Find(classic, ToBytes("#~"));
    const std::size_t tables = root + vyr::LoadLe<std::uint32_t>(classic, tablesName - 8);
    const struct
    {
        const char* what;
        std::size_t offset;
        const char* bytes;
        Verdict verdict;
    } cases[] = {
        {"a CLI header larger than its directory", kCliHeader, "50", kUnsigned},
        {"no metadata", kCliHeader + 12, "00000000", kUnsigned},
        {"a signature in no section", kCliHeader + 32, "00000001", kUnsigned},
        {"a signature beyond the file", kCliHeader + 36, "ffffffff", {1, 0x20}},
        {"no metadata root", root, "00", kMalformed},
        {"a version text beyond the file", root + 12, "f0ffffff", Failed(vyr::errInvalidSize)},
        {"no blob heap", blobName + 1, "62", kMalformed},
        {"a blob heap larger than the file", blobName - 4, "ffffffff", kMalformed},
        {"uncompressed tables", tablesName + 1, "2d", kTampered},
        {"no Assembly table", tables + 12, "08", kNoKey},
        {"a TypeRef table larger than the file", tables + 28, "00000020", Failed(vyr::errUnexpected)},
        {"a key beyond its heap", key - 2, "bfff", kMalformed},
        {"an empty key", key - 2, "8000", kNoKey},
        {"a key that is not RSA", key + 20, "44", Failed(vyr::errNotSupported)},
    };
    for (const auto& [what, offset, bytes, verdict] : cases)
        EXPECT_EQ(harness.Verify(Patched(classic, offset, bytes)), verdict) << what;
}

TEST_F(StrongName, AFailureWithdrawsTheTrustInTheKey)
{
    const std::size_t signatureKey = Find(enhanced, ToBytes("002400000c80"));
    EXPECT_EQ(harness.Verify(Patched(enhanced, signatureKey, "67")), Failed(vyr::errInvalidArgument));

    bool failed = false;
    const auto stream = vyr::MakeObject<WatchedStream>(classic, [&](std::uint64_t, std::uint32_t) {
        const bool keyIsTrusted = harness.result.flags.Has(filesystem_services::VerificationResultFlag::Trusted);
        failed |= keyIsTrusted;
        return keyIsTrusted ? vyr::errAccessDenied : vyr::sOK;
    });
    EXPECT_EQ(harness.Verify(stream.get()), Failed(vyr::errAccessDenied));
    EXPECT_TRUE(failed);
}

TEST_F(StrongName, RefusesSectionsThatRepeatTheFileOverAndOver)
{
    // The longer table goes to the end of the file, where a larger optional header puts it.
    constexpr std::uint16_t kSectionCount = 1000;
    Bytes image = classic;
    vyr::StoreLe<std::uint16_t>(image, kNtHeaders + 6, kSectionCount);
    vyr::StoreLe<std::uint16_t>(image, kNtHeaders + 20, static_cast<std::uint16_t>(image.size() - kOptionalHeader));
    image.insert(image.end(), &classic[kSectionTable], &classic[kSectionTableEnd]);
    const Bytes wholeFile = Patched(Bytes(pe::kSectionHeaderSize), 16, "ffffffff");
    for (int count = 0; count < kSectionCount; ++count)
        image.insert(image.end(), wholeFile.begin(), wholeFile.end());
    EXPECT_EQ(harness.Verify(image), Failed(vyr::errInvalidSize));
}

} // namespace
