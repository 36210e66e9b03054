// Files of an expired signer whose RFC 3161 timestamp token signs another content type than TSTInfo, or none, get the
// verdicts of their own verifiers.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

const std::string kFolder = SourcePath("tests/fixtures/tokens");

TEST(TimestampToken, IsRefusedUnlessItsSignerSignsItsContentType)
{
    // osslsigncode takes a token whose signer names another content type than the token's, which RFC 5652 §5.3
    // forbids and jarsigner refuses; here it is refused on every road.
    const std::string departure = "stamped-other-type.exe";
    const auto verdicts = ReadRecordedVerdicts(kFolder);
    for (const auto& [file, trustedByItsVerifier] : verdicts)
    {
        const bool trusted = trustedByItsVerifier && file != departure;
        const CommandResult result =
            RunShell("cd " + kFolder + " && " + BuildPath("bin/vyrcheck") +
                     " verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem " + file + " 2>&1");
        EXPECT_EQ(result.status == 0, trusted) << file << "\n" << result.output;
    }
    EXPECT_EQ(verdicts.size(), 5U);
}

} // namespace
} // namespace test
