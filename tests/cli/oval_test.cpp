/*
 * Runs the built vyrcheck program on pairs of a signature file and a content file, and checks the
 * words that open its output together with its exit status. The test first writes an altered copy
 * of the content to a temporary folder. It then runs each case from the fixtures folder, so the
 * fixtures go by bare names.
 */
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

/// The SHA-1 thumbprints of tests/fixtures/pki/rsa.pem and expired.pem, which sign the fixtures.
constexpr const char* kRsaThumbprint = "f26da4f34b6947631938a3aebbf0f3f6cdf8ddd1";
constexpr const char* kExpiredThumbprint = "16173e3379d2aa4143ccc73ca3437561cc9571f6";

TEST(Oval, SaysWhyItDoesNotTrustASignature)
{
    const std::string fixtures = SourcePath("tests/component/crypto/file_signature_verifier/oval/fixtures/");
    const TempFolder folder;
    std::string content = ReadText(fixtures + "content.xml");
    // The replacement is as long as the original, so one digit is all that changes. The fixture
    // must contain "def:1": otherwise find gives npos and replace throws std::out_of_range.
    content.replace(content.find("def:1"), 5, "def:2");
    WriteFile(folder / "tampered.xml", content);

    struct Case
    {
        std::string arguments;
        const char* line;
    };
    // The certificate is pinned, not validated, so an expired signer is trusted.
    const Case cases[] = {
        {std::string(kRsaThumbprint) + " rsa.xml content.xml", "trusted "},
        {std::string(kExpiredThumbprint) + " expired.xml content.xml", "trusted "},
        {std::string(kRsaThumbprint) + " rsa.xml " + folder / "tampered.xml", "tampered "},
        {std::string(kRsaThumbprint) + " expired.xml content.xml", "wrong signer "},
        {std::string(kRsaThumbprint) + " enveloping.xml content.xml", "not covered "},
    };
    for (const Case& expected : cases)
    {
        const CommandResult result = RunShell("cd " + fixtures + " && " + BuildPath("bin/vyrcheck") +
                                              " oval --thumbprint " + expected.arguments + " 2>&1");
        EXPECT_TRUE(result.output.starts_with(expected.line)) << expected.arguments << '\n' << result.output;
        // The string_view compares characters, where == on two const char* would compare
        // addresses.
        EXPECT_EQ(result.status, std::string_view(expected.line) == "trusted " ? 0 : 1) << expected.arguments;
    }
}

} // namespace
} // namespace test
