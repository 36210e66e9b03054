// Structures nested as deep as a file can hold them are walked on a host thread's stack, and on one far smaller: every
// walk over input stops where the data ends or at its stated depth.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

const std::string kFolder = SourcePath("tests/fixtures/cms");

/// A quarter of a host thread's stack. Every thread of vyrcheck gets it, as the stack limit sizes them all.
constexpr int kStackKiB = 256;

CommandResult VerifyOnSmallStack(const std::string& file)
{
    return RunShell("ulimit -s " + std::to_string(kStackKiB) + " && cd " + kFolder + " && " +
                    BuildPath("bin/vyrcheck") + " verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem " + file +
                    " 2>&1");
}

std::string Nest(const std::string& from, const std::string& to)
{
    return SourcePath("tests/fixtures/elements/nest.py") + " 3000 " + from + " " + to;
}

/// Made by nest.py from a catalogue that openssl cms signed: a second signer whose counter-signatures nest 3,000 deep,
/// which openssl cms verifies. Beyond the nesting that the walk knows, the signature holds what no reader of it takes;
/// so in a JAR, where jarsigner runs out of stack on it.
TEST(DeepStructures, CounterSignaturesNestedThousandsDeep)
{
    const TempFolder folder;
    const std::string deep = folder / "deep.cat";
    ASSERT_EQ(
        RunShell(SourcePath("tests/fixtures/elements/nest.py") + " 3000 " + kFolder + "/cat-der.cat " + deep).status,
        0);

    const CommandResult honest = VerifyOnSmallStack("cat-der.cat");
    EXPECT_EQ(honest.status, 0) << honest.output;
    const CommandResult nested = VerifyOnSmallStack(deep);
    EXPECT_EQ(nested.status, 1) << nested.output;
    EXPECT_NE(nested.output.find("tampered"), std::string::npos) << nested.output;

    const TempFolder catalogues;
    WriteFile(catalogues / "deep.cat", ReadFile(deep));
    const CommandResult member =
        VerifyOnSmallStack("--catalogs " + catalogues.Path() + " " +
                           SourcePath("tests/component/crypto/file_signature_verifier/fixtures/unsigned32.exe"));
    EXPECT_EQ(member.status, 1) << member.output;

    // A second signer of a JAR, signature file and block, whose block is nested so.
    const std::string jar = folder / "two.jar";
    ASSERT_EQ(
        RunShell("cd " + folder.Path() + " && cp " + SourcePath("examples/signed.jar") + " " + jar +
                 " && unzip -q two.jar META-INF/RSA.SF META-INF/RSA.RSA && cp META-INF/RSA.SF META-INF/TWO.SF && " +
                 Nest("META-INF/RSA.RSA", "META-INF/TWO.RSA") + " && zip -q two.jar META-INF/TWO.SF META-INF/TWO.RSA")
            .status,
        0);
    const CommandResult signers = VerifyOnSmallStack(jar);
    EXPECT_EQ(signers.status, 1) << signers.output;
    EXPECT_NE(signers.output.find("untrusted"), std::string::npos) << signers.output;
}

/// Made by nest_storages.py: an installer whose storages nest as deep as the walk over them goes, and one deeper. Its
/// signature covers other streams, so neither is trusted; the deeper one is refused by its depth, and neither ends the
/// process on a small stack.
TEST(DeepStructures, StoragesOfAnInstallerNestedToTheWalksDepth)
{
    const TempFolder folder;
    for (const int depth : {128, 129})
    {
        const std::string file = folder / ("nested" + std::to_string(depth) + ".msi");
        ASSERT_EQ(RunShell(SourcePath("tests/fixtures/elements/nest_storages.py") + " " +
                           SourcePath("examples/signed.msi") + " " + std::to_string(depth) + " " + file)
                      .status,
                  0);
        const CommandResult result = VerifyOnSmallStack(file);
        EXPECT_TRUE(result.status == 1 || result.status == 2) << depth << ": " << result.output;
        EXPECT_EQ(result.output.find("Out of range") != std::string::npos, depth > 128) << result.output;
    }
}

} // namespace
} // namespace test
