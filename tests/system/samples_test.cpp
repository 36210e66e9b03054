// Real signed files, each with the verdict that its publisher or an independent tool gives it.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/verifier_harness.h>

#include <set>
#include <sstream>
#include <vyr/range.h>

namespace test {
namespace {

/// Only the newest scheme of an APK is verified. These are refused by others for what their older scheme lacks or
/// says; their content is as it was signed.
const std::set<std::string> kIntactButRefusedElsewhere = {"apk/v31-tgt-33-no-v3-block.apk",
                                                          "apk/v31-tgt-34-v3-attr-value-33.apk"};

TEST(Samples, GetTheirVerdicts)
{
    SKIP_WITHOUT_SAMPLES();
    std::istringstream table(ReadText(SamplePath("cases.tsv")));
    std::string file, anchor, time, expected;
    std::getline(table, file);

    int rows = 0;
    for (; table >> file >> anchor >> time >> expected; ++rows)
    {
        // An anchor is a root, an intermediate or the signer itself.
        host::TrustSources trust;
        if (anchor != "-")
            trust.roots = trust.trusted = {SamplePath(anchor)};

        const Verdict verdict = VerifierHarness(trust, time).VerifyFile(SamplePath(file));
        EXPECT_EQ(verdict.IsTrusted(), expected == "trusted" || kIntactButRefusedElsewhere.contains(file))
            << file << ": " << verdict;
    }
    EXPECT_GT(rows, 0);
}

// Where a PE32 image keeps its certificate table: the PE header's offset, the optional header behind the PE header's
// first 24 bytes, and the table's file offset and size among the optional header's data directories. Each entry of the
// table starts with its length, and entries lie at multiples of 8 bytes.
constexpr std::size_t kPeHeaderPointer = 0x3C;
constexpr std::size_t kOptionalHeaderInPeHeader = 24;
constexpr std::size_t kCertificateTableDirectory = 96 + 4 * 8;
constexpr std::size_t kDirectorySizeField = 4;
constexpr std::size_t kEntryLengthField = 0;
constexpr std::size_t kEntryAlignment = 8;
/// unar looks for a 7z archive at every 512th byte of a file that starts as an executable, up to here.
constexpr std::size_t kSelfExtractorReach = 512 * 1024;
/// The archive lies at 4 KiB boundaries of the file.
constexpr std::size_t kPlacement = 4096;
/// Where a 7z archive keeps the CRC of its start header.
constexpr std::size_t kStartHeaderCrc = 8;

enum class Extended
{
    BehindTheSignatureInItsEntry,
    BehindTheEntryInTheTable,
};

/// The image with its certificate table made to reach over `archive`, placed at `at` of the file behind zeros.
Bytes WithCertificateTableOver(Bytes image, const Bytes& archive, std::size_t at, Extended how)
{
    const std::size_t directory =
        vyr::LoadLe<std::uint32_t>(image, kPeHeaderPointer) + kOptionalHeaderInPeHeader + kCertificateTableDirectory;
    const std::uint32_t table = vyr::LoadLe<std::uint32_t>(image, directory);
    image.resize(at);
    image.insert(image.end(), archive.begin(), archive.end());
    image.resize((image.size() + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment);
    const auto size = static_cast<std::uint32_t>(image.size() - table);
    vyr::StoreLe<std::uint32_t>(image, directory + kDirectorySizeField, size);
    if (how == Extended::BehindTheSignatureInItsEntry)
        vyr::StoreLe<std::uint32_t>(image, table + kEntryLengthField, size);
    return image;
}

/// A real signed executable whose certificate table was extended over a 7z archive whose start header's CRC is wrong,
/// at a 4 KiB boundary of the file: unar lists it as a 7-Zip SFX and writes its file out, and the module must not trust
/// the file. The signed executables of putty.msi's cabinet are the real ones at hand; Pageant's is the one whose
/// certificate table ends within unar's reach.
TEST(Samples, ACertificateTableExtendedOverA7zArchiveIsNotTrusted)
{
    SKIP_WITHOUT_SAMPLES();
    TempFolder folder;
    const std::string image = folder / "pageant.exe", anchors = folder / "certificates.pem";
    // The executable out of the installer's cabinet, its signature's certificates, and the archive of a payload.
    const std::string commands = "7z e -bd -so '" + SamplePath("msi/putty.msi") +
                                 "' putty.cab > putty.cab"
                                 " && 7z e -bd -so putty.cab Pageant_File > pageant.exe"
                                 " && osslsigncode extract-signature -in pageant.exe -out signature.der > /dev/null"
                                 " && openssl pkcs7 -inform DER -in signature.der -print_certs -out certificates.pem"
                                 " && echo 'not covered by any signature' > payload.txt"
                                 " && 7z a -bd -bso0 payload.7z payload.txt";
    const CommandResult made = RunShell("cd '" + folder.Path() + "' && " + commands + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    // The publisher's own certificates, trusted directly as the samples' anchors are.
    host::TrustSources trust;
    trust.roots = trust.trusted = {anchors};
    const std::string time = "2025-06-01T00:00:00Z";
    const Bytes original = ReadFile(image);
    ASSERT_TRUE(VerifierHarness(trust, time).VerifyFile(image).IsTrusted());

    Bytes archive = ReadFile(folder / "payload.7z");
    archive[kStartHeaderCrc] ^= 1;
    const std::size_t first = (original.size() + kPlacement - 1) / kPlacement * kPlacement;
    for (const std::size_t at : {first, kSelfExtractorReach - kPlacement})
        for (const Extended how : {Extended::BehindTheSignatureInItsEntry, Extended::BehindTheEntryInTheTable})
        {
            const std::string forged = folder / "forged.exe";
            WriteFile(forged, WithCertificateTableOver(original, archive, at, how));
            const CommandResult read = RunShell("cd '" + folder.Path() + "' && rm -rf out && lsar forged.exe && " +
                                                "unar -q -f -D -o out forged.exe && cat out/payload.txt");
            EXPECT_NE(read.output.find("7-Zip SFX"), std::string::npos) << at << ": " << read.output;
            EXPECT_NE(read.output.find("not covered by any signature"), std::string::npos) << at << ": " << read.output;
            EXPECT_FALSE(VerifierHarness(trust, time).VerifyFile(forged).IsTrusted()) << at;
        }
}

} // namespace
} // namespace test
