// Programs and catalogues whose signature holds an element where one of its lists or fields ends, or whose signer's
// issuer is named in other string types or relative names than in its certificate, or whose certificates hold what
// is no certificate, get the verdict of osslsigncode.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

const std::string kFolder = SourcePath("tests/fixtures/elements");

TEST(SignatureElements, StandOnlyWhereOpensslReadsThem)
{
    const auto verdicts = ReadRecordedVerdicts(kFolder);
    for (const auto& [file, trusted] : verdicts)
    {
        const CommandResult result =
            RunShell("cd " + kFolder + " && " + BuildPath("bin/vyrcheck") +
                     " verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem " + file + " 2>&1");
        EXPECT_EQ(result.status == 0, trusted) << file << "\n" << result.output;
    }
    EXPECT_EQ(verdicts.size(), 27U);
}

} // namespace
} // namespace test
