#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <filesystem>

namespace test {
namespace {

/// Unpacks `package` into `folder`, as a user would before checking it file by file.
void Unpack(const std::string& package, const std::string& folder)
{
    const CommandResult unpacked = RunShell("python3 -m zipfile -e " + package + " " + folder + " 2>&1");
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
}

CommandResult CheckPackage(const std::string& folder, const std::string& trust, const std::string& at)
{
    return RunShell(BuildPath("bin/vyrcheck") + " package --at " + at + " --root " + trust + " --trust " + trust +
                    " --p7x " + folder + "/AppxSignature.p7x --block-map " + folder + "/AppxBlockMap.xml " + folder +
                    " 2>&1");
}

// The block map lists neither [Content_Types].xml nor CodeIntegrity.cat, but the signature states a digest of each that
// it covers.
TEST(Package, TrustsTheFilesThatTheBlockMapLeavesOutOnlyByTheDigestsThatTheSignatureStates)
{
    struct Case
    {
        const char* change;
        int status;
        const char* line;
        const char* file = "[Content_Types].xml";
    };
    // osslsigncode signed this package without a code integrity catalogue, so its signature has no AXCI record and
    // vouches for none.
    const Case cases[] = {
        {"none", 0, "trusted             Example RSA Signer                "},
        {"altered", 1, "tampered            -                                 "},
        {"removed", 1, "missing             -                                 "},
        {"catalogue added", 1, "unlisted            -                                 ",
         "AppxMetadata/CodeIntegrity.cat"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.change);
        const TempFolder folder;
        Unpack(SourcePath("examples/signed.msix"), folder.Path());
        const std::string contentTypes = folder / "[Content_Types].xml";
        if (std::string_view(test.change) == "altered")
            WriteFile(contentTypes, ReadText(contentTypes) + " ");
        if (std::string_view(test.change) == "removed")
            std::filesystem::remove(contentTypes);
        if (std::string_view(test.change) == "catalogue added")
        {
            std::filesystem::create_directory(folder / "AppxMetadata");
            WriteFile(folder / test.file, "a catalogue that no record names");
        }

        const CommandResult result =
            CheckPackage(folder.Path(), SourcePath("examples/root.pem"), "2025-01-01T00:00:00Z");
        EXPECT_EQ(result.status, test.status) << result.output;
        EXPECT_NE(result.output.find(test.line + (folder / test.file) + "\n"), std::string::npos) << result.output;
    }
}

// osslsigncode verifies these, whose signatures openssl cms made: their content lies in an OCTET STRING, in DER and in
// BER segments, and is itself in DER or in BER of an indefinite length, as the module reads it for their verdicts.
TEST(Package, ReadsTheDigestsOfASignatureInTheFormOfCms)
{
    for (const char* package : {"package-der.msix", "package-stream.msix", "package-sha1.msix",
                                "package-no-attributes.msix", "package-indefinite.msix"})
    {
        SCOPED_TRACE(package);
        const TempFolder folder;
        Unpack(SourcePath(std::string("tests/fixtures/cms/") + package), folder.Path());
        const CommandResult result =
            CheckPackage(folder.Path(), SourcePath("examples/root.pem"), "2025-01-01T00:00:00Z");
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("trusted             Example RSA Signer                " +
                                     (folder / "[Content_Types].xml") + "\n"),
                  std::string::npos)
            << result.output;
    }
}

TEST(Package, FindsTheFilesThatRealTamperedPackagesChanged)
{
    SKIP_WITHOUT_SAMPLES();
    const std::pair<const char*, const char*> packages[] = {
        {"SignedTamperedContentTypes-TRUST_E_BAD_DIGEST.appx", "[Content_Types].xml"},
        {"SignedTamperedCodeIntegrity-TRUST_E_BAD_DIGEST.appx", "AppxMetadata/CodeIntegrity.cat"},
    };
    for (const auto& [package, changed] : packages)
    {
        SCOPED_TRACE(package);
        const TempFolder folder;
        Unpack(SamplePath(std::string("msix/") + package), folder.Path());
        const CommandResult result =
            CheckPackage(folder.Path(), SamplePath(std::string("anchors/") + package + ".pem"), "2026-12-26T00:00:00Z");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(
            result.output.find("tampered            -                                 " + (folder / changed) + "\n"),
            std::string::npos)
            << result.output;
    }
}

} // namespace
} // namespace test
