#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>
#include <support/orders.h>

namespace test {
namespace {

TEST(Chain, PrintsTheVerdictAndSetsTheStatus)
{
    const std::string pkits = VectorPath("x509/PKITS_data/");
    const std::string revoked = "--root " + pkits + "certs/TrustAnchorRootCertificate.crt " + pkits +
                                "certs/InvalidRevokedEETest3EE.crt " + pkits + "certs/GoodCACert.crt ";
    const struct
    {
        std::string arguments;
        int status;
        const char* output;
    } cases[] = {
        {"--root root.pem server.pem ca.pem", 0,
         "trusted                      CN=Example Web Server,O=Example Org  server.pem\n"},
        {"--root ca.pem server.pem", 1,
         "issuer missing               CN=Example Web Server,O=Example Org  server.pem\n"},
        {"--json --root root.pem --crl ca.crl --crl root.crl server.pem ca.pem", 0,
         R"({"code":"0x00000000","trusted":true,"verdict":"0x00000000","verdictName":"trusted","chain":["CN=)"},
        {"--json --root root.pem --crl ca.crl server.pem ca.pem", 1, R"("trusted":false,"verdict":"0x80010002")"},
        {"--json --root root.pem --host other.example server.pem ca.pem", 1, "0x80080002"},
        {"--json server.pem ca.pem root.pem", 1, "0x80020003"},
        {"--root ca.pem --chain-policy 8 server.pem", 0, "trusted"},
        {revoked, 0, "trusted"},
        {revoked + "--json --crl " + pkits + "crls/GoodCACRL.crl", 1, R"("0x80010001","verdictName":"revoked")"},
        {"--json absent", 2, R"({"code":"0x80010102","trusted":false})"},
        // Under a twin of the CA that may not sign lists: its key's list revokes, but clears nothing, as with openssl.
        {"--root root.pem --crl crls/ca-delta.crl --crl root.crl ../revocation/server-twin-chain.pem", 1, "revoked "},
        {"--root root.pem --crl crls/ca-base.crl --crl root.crl ../revocation/server-twin-chain.pem", 1,
         "revocation unknown "},
        // The signer of an indirect list is sought among all the certificates given, not only the chain's.
        {"--root root.pem --crl ../revocation/lists/points-indirect.crl --crl root.crl "
         "../revocation/points-chain.pem",
         0, "trusted "},
        {"--root root.pem --crl ../revocation/lists/points-indirect-forged.crl --crl root.crl "
         "../revocation/points-chain.pem",
         1, "revocation unknown "},
        // Each repeats an extension but for the first, which the same script made.
        {"--root root.pem --host leaf.example ../forged/leaf.pem ca.pem", 0, "trusted"},
        {"--json --root root.pem ../forged/repeated-unknown.pem ca.pem", 1, R"("verdict":"0x80030007")"},
        {"--json --root root.pem ../forged/repeated-names.pem ca.pem", 1, R"("verdict":"0x80030007")"},
        // Not a CA by its first basicConstraints, a CA by its second.
        {"--json --root root.pem ../forged/under-repeating-ca.pem ../forged/repeating-ca.pem", 1,
         R"("verdict":"0x80030007")"},
        // One name in each of two subjectAltName extensions: the leaf cannot be read for names at all.
        {"--root root.pem --host first.example ../forged/repeated-names.pem ca.pem", 2, "0x80000040"},
        {"--root root.pem --host second.example ../forged/repeated-names.pem ca.pem", 2, "0x80000040"},
    };
    for (const auto& test : cases)
    {
        const CommandResult result =
            RunShell("cd " + SourcePath("tests/fixtures/pki") + " && " + BuildPath("bin/vyrcheck") +
                     " chain --at 2025-01-01T00:00:00Z " + test.arguments + " 2>&1");
        EXPECT_EQ(result.status, test.status) << test.arguments;
        EXPECT_NE(result.output.find(test.output), std::string::npos) << result.output;
    }
}

TEST(Chain, CountsEveryEntryThatRevokesWhateverTheKindAndOrderOfItsList)
{
    // As openssl verify -crl_check_all judges them; the hold as it does with -use_deltas.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const struct
    {
        std::vector<std::string> crls;
        const char* verdict;
    } cases[] = {
        // Delta lists of the server's CA and of the root, with their complete lists and without.
        {{"crls/ca-delta.crl", "crls/ca-base.crl", "root.crl"}, "revoked "},
        {{"crls/ca-delta.crl", "root.crl"}, "revoked "},
        {{"ca.crl", "crls/root-delta.crl", "crls/root-base.crl"}, "revoked "},
        {{"ca.crl", "crls/root-delta.crl"}, "revoked "},
        {{"crls/ca-base.crl", "crls/root-base.crl"}, "trusted "},
        // A hold, and the later delta list that releases it.
        {{"crls/ca-hold.crl", "root.crl"}, "revoked "},
        {{"crls/ca-hold.crl", "crls/ca-hold-released.crl", "root.crl"}, "trusted "},
        // The same delta list, where the complete list has no Freshest CRL pointer.
        {{"../revocation/lists/hold-10.crl", "../revocation/lists/released-11.crl", "root.crl"}, "trusted "},
        // A later complete list that no longer names the held certificate.
        {{"../revocation/lists/hold-10.crl", "../revocation/lists/clean-12.crl", "root.crl"}, "trusted "},
        // A later indirect list that holds it, whose entries OpenSSL reads.
        {{"../revocation/lists/clean-10.crl", "../revocation/lists/indirect-hold-12.crl", "root.crl"}, "revoked "},
        // Lists, not indirect, whose first entry names their own issuer: every entry is read.
        {{"crls/ca-names-itself-server.crl", "root.crl"}, "revoked "},
        {{"ca.crl", "crls/root-names-itself-ca.crl"}, "revoked "},
    };
    for (const auto& test : cases)
    {
        GiveInEveryOrder("--crl", pki, test.crls, [&](const std::string& crls) {
            std::string command = BuildPath("bin/vyrcheck");
            command.append(" chain --at 2025-01-01T00:00:00Z --root ").append(pki).append("root.pem").append(crls);
            command.append(" ").append(pki).append("server.pem ").append(pki).append("ca.pem 2>&1");
            const CommandResult result = RunShell(command);
            EXPECT_TRUE(result.output.starts_with(test.verdict)) << crls << ": " << result.output;
        });
    }
}

} // namespace
} // namespace test
