// What a caller is told about files that osslsigncode signed.
#include "fixtures.h"

#include <gtest/gtest.h>
#include <host/streams.h>
#include <support/bytes.h>
#include <support/command.h>

#include <thread>

namespace test {
namespace {

using namespace filesystem_services;
using Status = host::CertificateChecker::Status;

// Each fixture is judged twice, by path and as an in-memory stream, and both ways must give the
// same return code and flags.
TEST(Authenticode, JudgesEachKindOfSigner)
{
    // A bad timestamp and a missing one are told apart by their flags. An expired signer with the
    // late stamp gets 0x29011, the same as with no stamp, while the one stamped in time gets the
    // 0x29805 of a stamped signer who has not expired.
    const std::pair<const char*, Verdict> cases[] = {
        {"rsa-sha1.exe", kTrusted},
        {"rsa-sha256.exe", kTrusted},
        {"rsa-sha384.exe", kTrusted},
        {"rsa-sha512.exe", kTrusted},
        {"ec-sha1.exe", kTrusted},
        {"ec-sha256.exe", kTrusted},
        {"ec-sha384.exe", kTrusted},
        {"ec-sha512.exe", kTrusted},
        {"rsa-sha256.cab", kTrusted},
        {"ec-sha1.cab", kTrusted},
        {"nested.exe", kTrusted},
        // Beside the chain, a certificate of a key that the module does not use (Ed25519), which no chain needs.
        {"extra-ed25519-certificate.exe", kTrusted},
        // Lists and sequences of the signature in the indefinite form of BER.
        {"indefinite-lengths.exe", kTrusted},
        {"stranger.exe", kUnknownRoot},
        {"stamped.exe", {vyr::sOK, 0x29805}},
        {"expired.exe", {vyr::sFalse, 0x29011}},
        {"expired-stamped-late.exe", {vyr::sFalse, 0x29011}},
        {"expired-stamped-in-time.exe", {vyr::sOK, 0x29805}},
        // A timestamp whose authority has a key of an algorithm that the module does not use is no timestamp that
        // holds, and not one that is absent.
        {"stamped-unsupported-key.exe", {vyr::sFalse, 0x228A1}},
        {"unsigned.exe", kUnsigned},
        {"unsigned.cab", kUnsigned},
        {"make.sh", kUnsigned},
    };
    VerifierHarness harness;
    for (const auto& [name, expected] : cases)
    {
        EXPECT_EQ(harness.VerifyFile(FixturePath(name)), expected) << name;
        EXPECT_EQ(harness.Verify(Fixture(name)), expected) << name << " as a stream";
    }
    // Only the lack of trust is pinned here, not the exact code and flags.
    EXPECT_FALSE(harness.VerifyFile(FixturePath("server.exe")).IsTrusted());
    // An empty stream counts as unsigned rather than as a failed read.
    EXPECT_EQ(harness.Verify(Bytes()), kUnsigned);
}

TEST(Authenticode, TrustsNothingByDefault)
{
    // Empty sources replace the harness's usual ones, so even an intact signature ends at an
    // unknown root.
    VerifierHarness harness(host::TrustSources{});
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), kUnknownRoot);
    // A null checker is a permitted setting and judges like one that lists nothing.
    harness.settings.checker = nullptr;
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), kUnknownRoot);
}

TEST(Authenticode, FollowsTheChecker)
{
    const TempFolder folder;
    const std::string key = folder / "key.pem";
    ASSERT_EQ(RunShell("openssl x509 -pubkey -noout -in " + Pki("rsa.pem") + " -out " + key).status, 0);
    // `-badsig` alters the end of the certificate's signature, so the twin has the same public key
    // but different bytes.
    const std::string twin = folder / "same-key.pem";
    ASSERT_EQ(RunShell("openssl x509 -badsig -in " + Pki("rsa.pem") + " -out " + twin).status, 0);

    // Trust goes by certificate and distrust by key. Listing the bare key or the twin as trusted
    // leaves the plain verdict kTrusted, yet listing either as untrusted gives 0x28049, as the
    // signer's own certificate does. Trusting the issuing CA counts like trusting the signer, and
    // distrusting the unrelated EC certificate changes nothing.
    const std::tuple<std::string, Status, Verdict> cases[] = {
        {Pki("rsa.pem"), Status::Trusted, {vyr::sOK, 0x28005}},
        {key, Status::Trusted, kTrusted},
        {Pki("ca.pem"), Status::Trusted, {vyr::sOK, 0x28005}},
        {Pki("rsa.pem"), Status::ExplicitlyTrusted, {vyr::sOK, 0x2800D}},
        {Pki("rsa.pem"), Status::Untrusted, {vyr::sFalse, 0x28049}},
        {key, Status::Untrusted, {vyr::sFalse, 0x28049}},
        {twin, Status::Untrusted, {vyr::sFalse, 0x28049}},
        {twin, Status::Trusted, kTrusted},
        {Pki("ec.pem"), Status::Untrusted, kTrusted},
    };
    for (const auto& [listed, status, expected] : cases)
    {
        // SetStatus changes the checker, so each case needs a fresh harness or earlier entries
        // would colour later verdicts.
        VerifierHarness harness;
        harness.verifier.GetChecker().SetStatus({listed}, status);
        EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), expected) << listed;
    }

    // With the certificate trusted and its key distrusted at once, distrust wins.
    VerifierHarness both({.trusted = {Pki("rsa.pem")}, .distrusted = {key}});
    EXPECT_EQ(both.Verify(Fixture("rsa-sha256.exe")), Verdict(vyr::sFalse, 0x28049));
}

TEST(Authenticode, ReportsARevokedSigner)
{
    VerifierHarness harness({.roots = {Pki("root.pem")}, .crls = {Pki("ca.crl"), Pki("root.crl")}});
    EXPECT_EQ(harness.Verify(Fixture("revoked.exe")), Verdict(vyr::sFalse, 0x29003));
    // The same lists leave another signer trusted, so the verdict above comes from the revoked
    // entry and not from the mere presence of lists.
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), kTrusted);
    // Under this flag the revocation no longer counts.
    harness.settings.flags = VerificationFlag::DontRenewCrlCtl;
    EXPECT_TRUE(harness.Verify(Fixture("revoked.exe")).IsTrusted());
}

TEST(Authenticode, DescribesTheSigner)
{
    VerifierHarness harness;
    // Called for what it leaves in harness.result, which the expectations below read.
    harness.Verify(Fixture("stamped.exe"));
    const std::string thumbprint = RunShell("openssl x509 -outform DER -in " + Pki("rsa.pem") + " | sha1sum").output;
    EXPECT_EQ(harness.result.signatureInfo.signerName, u"Example RSA Signer");
    EXPECT_EQ(harness.result.signatureInfo.organization, u"Example Org");
    EXPECT_EQ(harness.result.signatureInfo.signingTime, host::ParseTime("2023-06-01T00:00:00Z"));
    EXPECT_EQ(harness.result.validFrom, host::ParseTime("2020-01-01T00:00:00Z"));
    // sha1sum prints the digest, spaces and a file name, so the text is cut at the first space.
    EXPECT_EQ(ToHex(harness.result.signerKey.thumbprint), thumbprint.substr(0, thumbprint.find(' ')));
}

TEST(Authenticode, SkipsWhatTheFlagsSay)
{
    Bytes changed = Fixture("rsa-sha256.exe");
    // This byte lies in a section that the signature covers, so a verdict other than kTampered
    // shows that a flag took effect.
    changed[0x210] ^= 1;
    const std::pair<VerificationFlags, Verdict> cases[] = {
        {{}, kTampered},
        {VerificationFlag::DontCalculateEmbeddedSignatureHash, {vyr::sOK, 0x1029005}},
        {VerificationFlag::DontValidateCertificates, {vyr::sFalse, 0x60001}},
        {VerificationFlag::DontLookupEmbeddedSignature, kUnsigned},
        {VerificationFlag::DontLookupEmbeddedSignature | VerificationFlag::DontLookupCatalogs, {vyr::sFalse, 0x80000}},
        {VerificationFlag::DontDetectFileType, kUnsigned},
        {VerificationFlag::DontDetectFileType | VerificationFlag::DontUseSystemTrustCheck, {vyr::sFalse, 0x200000}},
    };
    VerifierHarness harness;
    for (const auto& [flags, expected] : cases)
    {
        harness.settings.flags = flags;
        EXPECT_EQ(harness.Verify(changed), expected) << std::hex << flags.Bits();
    }
    // An intact file stays trusted without the catalogue lookup, but its flags record the skip:
    // 0xA9005 is 0x29005 plus the 0x80000 seen above.
    harness.settings.flags = VerificationFlag::DontLookupCatalogs;
    EXPECT_EQ(harness.Verify(Fixture("rsa-sha256.exe")), Verdict(vyr::sOK, 0xA9005));
}

TEST(Authenticode, VerifiesDebiansBootLoader)
{
    const std::string grub = test::PackagePath("usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed");

    // The PE signature and file header take 4 + 20 bytes, and a 64-bit optional header holds the
    // certificate table's entry at 144.
    constexpr std::size_t kEntry = 24 + 144;
    const Bytes image = ReadFile(grub);
    // Offset 60 holds the position of the PE header. Were that 0x80, the entry would be at 128 +
    // 168 = 296. Its first field is a file offset, not a virtual address, so it indexes the image
    // directly.
    const auto table = vyr::LoadLe<std::uint32_t>(image, vyr::LoadLe<std::uint32_t>(image, 60) + kEntry);
    const TempFolder folder;
    // The 8 bytes skipped are the length, revision and type in front of the DER signature.
    WriteFile(folder / "p7", vyr::ByteRange(image).subspan(table + 8));
    ASSERT_EQ(RunShell("cd " + folder.Path() + " && openssl pkcs7 -inform DER -in p7 -print_certs -out signer").status,
              0);

    // The trusted certificates come out of the file itself, so the test needs no root of the
    // distribution.
    VerifierHarness harness({.trusted = {folder / "signer"}});
    EXPECT_EQ(harness.VerifyFile(grub), Verdict(vyr::sOK, 0x28005));
}

TEST(Authenticode, ServesManyThreadsWithOneVerifier)
{
    const std::pair<Bytes, Verdict> cases[] = {
        {Fixture("nested.exe"), kTrusted},
        {Fixture("ec-sha1.cab"), kTrusted},
        {Fixture("stranger.exe"), kUnknownRoot},
        {Fixture("make.sh"), kUnsigned},
    };
    const VerifierHarness harness;
    const auto verifyAll = [&] {
        for (int round = 0; round < 5; ++round)
        {
            for (const auto& [bytes, expected] : cases)
            {
                // Each call fills its own result, since harness.result would be shared by the
                // threads.
                VerificationResult2 result;
                // The temporary stream lives until the end of this full expression, so it outlasts
                // the call.
                const vyr::result_t code = harness.verifier.GetVerifier().VerifySignatureByIo(
                    host::OpenMemory(bytes).get(), &harness.settings, &result);
                EXPECT_EQ(Verdict(code, result.flags.Bits()), expected);
            }
        }
    };
    // The lambda holds references to the cases and the harness, so the threads must be joined
    // before either is destroyed.
    std::thread threads[] = {std::thread(verifyAll), std::thread(verifyAll), std::thread(verifyAll)};
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
} // namespace test
