/*
 * Runs the hash and password commands of the built vyrcheck program through the shell and checks
 * what scripts would rely on: output, exit status and what goes to stderr. Digests are compared
 * with those of the system's own checksum tools, run on the same files, so these must be
 * installed.
 */
#include <support/command.h>
#include <support/files.h>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <numeric>

namespace {

using nlohmann::json;
using test::RunShell;
using testing::HasSubstr;
using testing::MatchesRegex;

const std::string kProgram = "'" + test::BuildPath("bin/vyrcheck") + "' ";

TEST(HashCommand, PrintsWhatTheChecksumToolsPrint)
{
    const test::TempFolder folder;
    // The values count up from 0 and wrap after 255. "large" is one byte over 1 MiB, so its last
    // hash block is partial; "whole blocks" drops the first byte and is exactly 1048576 bytes, a
    // multiple of both the 64-byte and the 128-byte block.
    test::Bytes content(1024 * 1024 + 1);
    std::iota(content.begin(), content.end(), 0);
    test::WriteFile(folder / "large", content);
    test::WriteFile(folder / "whole blocks", std::span(content).subspan(1));
    test::WriteFile(folder / "empty", "");
    // A backslash and a line break in a name make the checksum tools escape it and start the line
    // with a backslash.
    test::WriteFile(folder / "odd\\\nname", "abc");

    // The star stays outside the quotes so that the shell expands it, in the same order for both
    // programs.
    const std::string files = " '" + folder.Path() + "'/*";
    for (const std::string algorithm : {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"})
    {
        const test::CommandResult ours = RunShell(kProgram + "hash --algorithm " + algorithm + files);
        EXPECT_EQ(ours.status, 0);
        EXPECT_EQ(ours.output, RunShell(algorithm + "sum" + files).output);
    }
}

TEST(HashCommand, GoesOnAfterAMissingFile)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "abc", "abc");
    // Errors go to a file, so the exact comparison below sees stdout alone.
    const test::CommandResult result =
        RunShell("cd '" + folder.Path() + "' && " + kProgram + "hash --json --algorithm md5 absent abc 2>errors");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, R"({"code":"0x80010102","file":"absent","algorithm":"md5"}
{"code":"0x00000000","file":"abc","algorithm":"md5","digest":"900150983cd24fb0d6963f7d28e17f72"}
)");
    EXPECT_THAT(test::ReadText(folder / "errors"), HasSubstr("absent: no such file"));
    EXPECT_EQ(RunShell(kProgram + "hash --algorithm crc32 /dev/null 2>&1").status, 2);
}

TEST(PasswordCommand, EvaluatesTheFirstLineOfItsInput)
{
    // printf turns the escapes into real line ends; neither these nor the text after them may
    // change the entropy.
    for (const std::string input : {"QwErTy", "QwErTy\\n", "QwErTy\\r\\nmore"})
    {
        const test::CommandResult result =
            RunShell("printf '" + input + "' | " + kProgram + "password evaluate --json");
        EXPECT_EQ(result.status, 0);
        EXPECT_NEAR(json::parse(result.output).at("entropy").get<double>(), 24.2517875, 1e-7);
    }
    // The trace may name the pattern it found but must not show the password.
    EXPECT_THAT(RunShell("echo QwErTy | " + kProgram + "password evaluate --trace 800 2>&1").output,
                testing::AllOf(HasSubstr("KeyboardSequence"), HasSubstr("24.3 bits"), testing::Not(HasSubstr("QwE"))));

    // Makes a line of 401 zeros; the failure must still yield JSON on stdout.
    const test::CommandResult tooLong =
        RunShell("printf %0401d 0 | " + kProgram + "password evaluate --json 2>/dev/null");
    EXPECT_EQ(tooLong.status, 2);
    EXPECT_EQ(json::parse(tooLong.output).at("code"), "0xA3372001");
}

TEST(PasswordCommand, GeneratesFromTheGivenGroups)
{
    const auto generate = [](const std::string& options) {
        return RunShell(kProgram + "password generate " + options + " 2>&1");
    };
    EXPECT_THAT(generate("").output, MatchesRegex("[[:graph:]]{16}\n"));
    EXPECT_THAT(generate("--length 3").output, MatchesRegex("[[:graph:]]{3}\n"));
    // The last colon sets off the minimum: "7::30" is the group "7:" with at least 30 characters,
    // which fills the whole length and leaves none for "ab". In "a:b" below no number follows the
    // colon, so it belongs to the group.
    EXPECT_THAT(generate("--length 30 --group ab --group 7::30").output, MatchesRegex("[7:]{30}\n"));
    EXPECT_THAT(generate("--length 30 --group a:b").output, MatchesRegex("[ab:]{30}\n"));

    const test::CommandResult impossible = generate("--length 2 --group ab:3");
    EXPECT_EQ(impossible.status, 2);
    EXPECT_THAT(impossible.output, HasSubstr("minimums add up to more than the length"));
    EXPECT_EQ(generate("--group ab:99999999999").status, 2);
}

} // namespace
