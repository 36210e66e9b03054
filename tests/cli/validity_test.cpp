/*
 * Checks one validity boundary through three commands, verify, module and chain, at three times
 * each, so nine runs must agree on when a certificate ends. The module command reads its roots
 * from a database, which is built first from the same example root.
 */
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

// The signer of the example cabinet and the web server's certificate both end on 2040-01-01T00:00:00Z; RFC 5280
// §4.1.2.5 counts that instant into the validity period.
TEST(Validity, EveryCommandCountsTheLastInstantOfACertificate)
{
    const TempFolder folder;
    const std::string pki = SourcePath("tests/fixtures/pki/");
    // Without the database the module runs would fail for another reason, so the test stops here.
    ASSERT_EQ(RunShell(SourcePath("scripts/make-database") + " roots " + folder.Path() + "/roots.dat " +
                       SourcePath("examples/root.pem"))
                  .status,
              0);
    const std::string roads[] = {
        "verify --root root.pem signed.cab",
        "module --root-db " + folder.Path() + "/roots.dat --index-dir " + folder.Path() + " signed.cab",
        "chain --root " + pki + "root.pem " + pki + "server.pem " + pki + "ca.pem",
    };
    // One second before the end, the end itself and one second after: an exclusive comparison
    // would fail the middle row alone.
    const std::pair<const char*, int> times[] = {
        {"2039-12-31T23:59:59Z", 0},
        {"2040-01-01T00:00:00Z", 0},
        {"2040-01-01T00:00:01Z", 1},
    };
    for (const std::string& road : roads)
        for (const auto& [time, status] : times)
        {
            const CommandResult result = RunShell("cd " + SourcePath("examples") + " && " + BuildPath("bin/vyrcheck") +
                                                  " " + road + " --at " + time + " 2>&1");
            EXPECT_EQ(result.status, status) << road << " at " << time << '\n' << result.output;
        }
}

} // namespace
} // namespace test
