// Real signed files, each with the verdict that its publisher or an independent tool gives it.
#include <gtest/gtest.h>
#include <support/verifier_harness.h>

#include <set>
#include <sstream>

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

} // namespace
} // namespace test
