// Programs whose signature holds an element where one of its lists or fields ends get the verdict of osslsigncode.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <sstream>

namespace test {
namespace {

const std::string kFolder = SourcePath("tests/fixtures/elements");

TEST(SignatureElements, StandOnlyWhereOpensslReadsThem)
{
    std::istringstream table(ReadText(kFolder + "/verdicts.tsv"));
    std::string line;
    std::getline(table, line);
    int judged = 0;
    while (std::getline(table, line))
    {
        const std::string file = line.substr(0, line.find('\t'));
        const CommandResult result =
            RunShell("cd " + kFolder + " && " + BuildPath("bin/vyrcheck") +
                     " verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem " + file + " 2>&1");
        EXPECT_EQ(result.status == 0, line.ends_with("\ttrusted")) << line << "\n" << result.output;
        ++judged;
    }
    EXPECT_EQ(judged, 10);
}

} // namespace
} // namespace test
