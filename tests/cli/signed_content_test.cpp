// Files signed with "openssl cms", whose content lies in an OCTET STRING, get the verdicts of their own verifiers.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <map>
#include <sstream>

namespace test {
namespace {

const std::string kFolder = SourcePath("tests/fixtures/cms");
const std::string kMember = SourcePath("tests/component/crypto/file_signature_verifier/fixtures/unsigned32.exe");

/// What each verifier said of each file, as tests/fixtures/cms/make.sh recorded it: file, then verifier, then whether
/// it trusted the file.
std::map<std::string, std::map<std::string, bool>> ReadVerdicts()
{
    std::map<std::string, std::map<std::string, bool>> verdicts;
    std::istringstream table(ReadText(kFolder + "/verdicts.tsv"));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
    {
        const std::size_t tab = line.find('\t');
        const std::size_t last = line.rfind('\t');
        verdicts[line.substr(0, tab)][line.substr(tab + 1, last - tab - 1)] = line.substr(last + 1) == "trusted";
    }
    return verdicts;
}

CommandResult Verify(const std::string& arguments)
{
    return RunShell("cd " + kFolder + " && " + BuildPath("bin/vyrcheck") +
                    " verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem " + arguments + " 2>&1");
}

TEST(SignedContent, EveryFileGetsTheVerdictOfItsOwnVerifier)
{
    const auto verdicts = ReadVerdicts();
    ASSERT_EQ(verdicts.size(), 25u);
    for (const auto& [file, by] : verdicts)
    {
        SCOPED_TRACE(file);
        if (!file.ends_with(".cat"))
        {
            const CommandResult result = Verify(file);
            EXPECT_EQ(result.status == 0, by.at("osslsigncode")) << result.output;
            continue;
        }

        // A catalogue is trusted when its signature holds and its list can be read. osslsigncode reads the list only
        // to look up a member: one made without -binary has its signature, but the translation of its line ends broke
        // the list, and no member can be found in it.
        const TempFolder catalogues;
        WriteFile(catalogues / "a.cat", ReadFile(kFolder + "/" + file));
        const bool usable = by.at("osslsigncode -catalog");
        const CommandResult catalogue = Verify(file);
        EXPECT_EQ(catalogue.status == 0, by.at("osslsigncode") && usable) << catalogue.output;
        const CommandResult member = Verify("--catalogs " + catalogues.Path() + " " + kMember);
        EXPECT_EQ(member.status == 0, usable) << member.output;
    }
}

} // namespace
} // namespace test
