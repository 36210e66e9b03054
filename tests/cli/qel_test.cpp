/*
 * Runs the qel and hash commands of the built vyrcheck program on the same fixtures and compares
 * exit statuses and output. Both tests go through one helper, which enters the fixture folder
 * first, so the relative paths in the arguments, in the options and in the expected text all start
 * there.
 */
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

// Ends in a space, so that a case can append its own options and files directly.
const std::string kQel = "qel --root pki/root.der --purpose 1.3.6.1.4.1.41577.1800.1.1.1 ";

CommandResult InFixtures(const std::string& arguments)
{
    return RunShell("cd " + SourcePath("tests/component/crypto/qel/fixtures") + " && " + BuildPath("bin/vyrcheck") +
                    " " + arguments + " 2>&1");
}

TEST(Qel, ExitsByTheWorstFileAndSaysWhy)
{
    struct Case
    {
        std::string arguments;
        int status;
        // A fragment sought anywhere in the output, which holds stdout and stderr together.
        const char* output;
    };
    // In these cases 0 goes with trusted files, 1 with a refused file or catalogue, and 2 with an
    // input or option that could not be used. The larger status wins whatever the order: "absent
    // signed.txt" exits with 2 though signed.txt is still checked and reported as trusted.
    const Case cases[] = {
        {kQel + "--json signed.txt", 0,
         R"({"code":"0x00000000","trusted":true,"file":"signed.txt","flags":"0x00000037","flagNames":["Signed",)"},
        {kQel + "--json --revocation revoked.rdb --catalog signed.cat listed.txt", 0, R"("flags":"0x0000002B")"},
        {kQel + "--json --revocation revoked.rdb revoked.txt", 1, R"({"code":"0x80000106","trusted":false,)"},
        {kQel + "--revocation revoked.rdb signed.txt revoked.txt", 1, "signed.txt\nrevoked  "},
        {kQel + "--catalog stranger.cat listed.txt", 1, "stranger.cat: 0x80000106"},
        {kQel + "--json absent signed.txt", 2, R"("trusted":true)"},
        {kQel + "--revocation code-signed.rdb signed.txt", 2, "code-signed.rdb: 0x80000106"},
        {kQel + "--revocation '' signed.txt", 2, "vyrcheck: "},
        {kQel + "--catalog unsigned.txt signed.txt", 2, "unsigned.txt: 0xa3330001 (Invalid qel format)"},
        {"qel --root pki/root.der --purpose 1..2 signed.txt", 2, "--purpose 1..2: not an object identifier"},
        {"qel --root pki/root.der --purpose '' signed.txt", 2, "vyrcheck: "},
    };
    for (const Case& expected : cases)
    {
        const CommandResult result = InFixtures(expected.arguments);
        EXPECT_EQ(result.status, expected.status) << expected.arguments;
        EXPECT_NE(result.output.find(expected.output), std::string::npos) << result.output;
    }
}

TEST(Qel, HashPrintsTheGostDigests)
{
    // By nettle-hash.
    EXPECT_EQ(InFixtures("hash --algorithm gost256 unsigned.txt").output,
              "eccba97cc5dc99ef8a0dec079ed6a007f20f4bf681a1623c6175238213b69919  unsigned.txt\n");
    EXPECT_EQ(InFixtures("hash --algorithm gost512 unsigned.txt").output,
              "2e1bce29a5d1bbc3446fdc6cf410a5ebe6d4a16a693b42466069326ec2bd9a6875aa934fe2db5a15e9eeb3678babafc104044ef0"
              "e9abf5b5b5b896d3fc067ee6  unsigned.txt\n");
}

} // namespace
} // namespace test
