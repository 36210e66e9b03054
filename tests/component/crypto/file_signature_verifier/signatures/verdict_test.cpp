/*
 * Runs signed sample files through the whole verifier and compares the resulting flags as
 * hexadecimal text, so a single unexpected bit fails a case. A test first sets the state that
 * decides the verdict, such as the clock, the checker's statuses, the system's roots and
 * revocation lists or the settings, and then calls `Verify`. Where a table changes that state,
 * each row replaces what the row before it set.
 */
#include "signature_test.h"
#include "winapi/crypto_functions.h"

#include <os/thread.h>
#include <support/files.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::CertificateFlag;
using enum CertificateStatus;

constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;

// The years must come in order, since the result is unsigned. From 2020 to 2040 there are 7305
// days, or 631,152,000 seconds; 32 bits hold about 136 years.
std::uint32_t SecondsBetween(int firstYear, int lastYear)
{
    return static_cast<std::uint32_t>((Year(lastYear) - Year(firstYear)).TotalSeconds());
}

using Verdict = SignatureTest;

TEST_F(Verdict, DescribesTheSigner)
{
    const Outcome outcome = Verify(Image("rsa-sha256.exe"));
    EXPECT_EQ(outcome.Flags(), "0x29005");
    EXPECT_EQ(Narrow(outcome.signatureInfo.serialNumber), "01 10");
    EXPECT_EQ(outcome.signatureInfo.signingTime, TimeValue{}) << "the signer's own claim counts for nothing";
    EXPECT_NE(Narrow(outcome.signerKey.issuerName).find("Example Signing CA"), std::string::npos);
    EXPECT_EQ(outcome.signerKey.publicKeyKind, PublicKeyType::Rsa);
    EXPECT_EQ(outcome.validTo, Year(2040));
}

TEST_F(Verdict, WithoutValidationOnlyDescribes)
{
    // The signer's validity ended at the start of 2020 and the clock stands at 2025, yet its
    // details and the signing time still come back, because nothing is judged.
    const Outcome outcome = Verify(Image("expired-stamped-late.exe"), VerificationFlag::DontValidateCertificates);
    EXPECT_EQ(outcome.Flags(), "0x60001");
    EXPECT_EQ(Narrow(outcome.signatureInfo.commonName), "Example Expired Signer");
    EXPECT_NE(outcome.signatureInfo.signingTime, TimeValue{});
    EXPECT_EQ(outcome.validTo, Year(2020));
}

TEST_F(Verdict, OnlyASoundTimestampRevivesAnExpiredSigner)
{
    // The clock keeps its default of 2025, when the signer has expired, so the timestamp alone
    // decides. Only a sound countersignature and a sound token give 0x29805; the other rows each
    // spoil one thing about the timestamp and must give something else.
    const std::pair<const char*, const char*> cases[] = {
        {"countersigned.exe", "0x29805"},
        {"countersigned-by-absent.exe", "0x29011"},
        {"countersigned-by-itself.exe", "0x29011"},
        {"countersigned-badly.exe", "0x29861"},
        {"countersigned-other.exe", "0x29861"},
        {"countersigned-nothing.exe", "0x29861"},
        {"token.exe", "0x29805"},
        {"token-for-other.exe", "0x29861"},
        {"token-for-nothing.exe", "0x29861"},
        {"token-without-digest.exe", "0x29861"},
        {"token-backdated.exe", "0x29861"},
        {"token-by-code-signer.exe", "0x298a1"},
        {"token-by-stranger.exe", "0x21841"},
    };
    for (const auto& [name, flags] : cases)
        EXPECT_EQ(Verify(Fixture(name)).Flags(), flags) << name;
}

TEST_F(Verdict, ATimestampWithoutItsCertificateSpoilsAValidSignature)
{
    // In 2019 the signer has not expired yet, so the missing timestamp certificate is the only
    // thing wrong. The same file gives 0x29011 at the default time.
    clock_->now = Year(2019);
    const Outcome outcome = Verify(Fixture("countersigned-by-absent.exe"));
    EXPECT_EQ(outcome.Flags(), "0x208a1");
    EXPECT_EQ(outcome.signatureInfo.signingTime, TimeValue{});
}

// Both notBefore and notAfter lie inside the validity period (RFC 5280 §4.1.2.5), as they do for a chain on its own.
TEST_F(Verdict, TheValidityWindowHoldsBothItsEnds)
{
    const vyr::datetime::TimeSpan tick(1);
    // One tick on either side of the window turns 0x29005 into 0x29011, while both ends themselves
    // still pass. `expiration` is what the checker was told through `SetSignatureExpirationTime`.
    // `lifetime` is in whole seconds, so the extra tick of the first row is lost, and at the end
    // of the window and after it the value is 1, not 0.
    const struct
    {
        TimeValue now;
        const char* flags;
        TimeValue expiration;
        std::uint32_t lifetime;
    } cases[] = {
        {Year(2020) - tick, "0x29011", Year(2020), SecondsBetween(2020, 2040)},
        {Year(2020), "0x29005", Year(2040), SecondsBetween(2020, 2040)},
        {Year(2040), "0x29005", Year(2040), 1},
        {Year(2040) + tick, "0x29011", Year(2040), 1},
    };
    for (const auto& [now, flags, expiration, lifetime] : cases)
    {
        clock_->now = now;
        const Outcome outcome = Verify(Image("rsa-sha256.exe"));
        EXPECT_EQ(outcome.Flags(), flags);
        EXPECT_EQ(outcome.verdictLifetime, lifetime);
        EXPECT_EQ(checker_->expiration.load(), expiration);
    }
}

TEST_F(Verdict, LivesNoLongerThanTheShortestAnswerAboutEitherChain)
{
    // With a sound timestamp and no limit from the checker, the verdict does not run out, and the
    // checker is told an invalid time instead of a date.
    EXPECT_EQ(Verify(Image("stamped.exe")).verdictLifetime, kNoLimit);
    EXPECT_EQ(checker_->expiration.load(), TimeValue::Invalid());

    // Rows hold the signer's limit, the time stamp authority's limit and the expected lifetime.
    // Zero means no limit: 600 and 0 give 600, where a plain minimum would give 0. The first row
    // has to name `std::array`, because the list's type is deduced from it and bare braces offer
    // nothing to deduce from.
    for (const auto& [signer, authority, expected] :
         {std::array{600U, 0U, 600U}, {600U, 900U, 600U}, {600U, 300U, 300U}})
    {
        checker_->statuses = {{u"RSA Signer", {Trusted, signer}}, {u"Time Stamps", {Trusted, authority}}};
        EXPECT_EQ(Verify(Image("stamped.exe")).verdictLifetime, expected);
    }
}

TEST_F(Verdict, FollowsReputationAtTheSigningTime)
{
    constexpr auto kThumbprint = VerdictSource::Thumbprint;
    // A status holds the verdict, its lifetime, a date, its source and flags. Trust dated 2025 has
    // already ended when the clock reads 2025, while trust dated 2026 still holds. A status for
    // the signer outweighs one for its issuer. For `stamped.exe` a distrust of the signer from
    // 2024 is harmless and one from 2023 is not, so the signing time, not the clock, is compared;
    // `rsa-sha256.exe` has no timestamp and is judged at the clock's 2025.
    const struct
    {
        const char* file;
        std::map<std::u16string, CustomCertificateStatus> statuses;
        const char* flags;
    } cases[] = {
        {"stranger.exe", {{u"Other Signing CA", {Trusted, 0, {}, kThumbprint}}}, "0x28005"},
        {"stranger.exe", {{u"Stranger", {Trusted, 0, {}, VerdictSource::UserCertificateStore}}}, "0x2c005"},
        {"stranger.exe", {{u"Stranger", {Trusted, 0, {}, kThumbprint, CertificateFlag::SignedByFenwa}}}, "0x428005"},
        {"stranger.exe", {{u"Stranger", {Trusted, 0, Year(2025), kThumbprint}}}, "0x28003"},
        {"stranger.exe", {{u"Stranger", {Trusted, 0, Year(2026), kThumbprint}}}, "0x28005"},
        {"stranger.exe", {{u"Stranger", {Trusted, 0, {}, VerdictSource::PublicKey}}}, "0x21041"},
        {"server.exe", {{u"Signing CA", {Trusted, 0, {}, kThumbprint}}}, "0x280a1"},
        {"rsa-sha256.exe", {{u"Signing CA", {Untrusted, 0, {}, kThumbprint}}}, "0x28049"},
        {"rsa-sha256.exe",
         {{u"Signing CA", {Untrusted, 0, {}, kThumbprint}}, {u"RSA Signer", {Trusted, 0, {}, kThumbprint}}},
         "0x28005"},
        {"rsa-sha256.exe", {{u"RSA Signer", {Untrusted, 0, Year(2024), kThumbprint}}}, "0x28049"},
        {"stamped.exe", {{u"RSA Signer", {Untrusted, 0, Year(2024), kThumbprint}}}, "0x29805"},
        {"stamped.exe", {{u"RSA Signer", {Untrusted, 0, Year(2023), kThumbprint}}}, "0x28049"},
        {"stamped.exe", {{u"Time Stamps", {Untrusted, 0, {}, kThumbprint}}}, "0x28849"},
        // A timestamp vouches for no time of its own: a distrust in its chain counts once it has begun, whatever time
        // the timestamp claims, and one that has not begun by the verification time spares it as it spares a
        // signature without a timestamp.
        {"stamped.exe", {{u"Time Stamps", {Untrusted, 0, Year(2024), kThumbprint}}}, "0x28849"},
        {"stamped.exe", {{u"Time Stamps", {Untrusted, 0, Year(2030), kThumbprint}}}, "0x29805"},
        {"stamped.exe", {{u"Signing CA", {Untrusted, 0, Year(2024), kThumbprint}}}, "0x28849"},
        {"stamped.exe", {{u"Signing CA", {Untrusted, 0, Year(2030), kThumbprint}}}, "0x29805"},
        {"rsa-sha256.exe", {{u"Signing CA", {Untrusted, 0, Year(2030), kThumbprint}}}, "0x29005"},
    };
    for (const auto& row : cases)
    {
        checker_->statuses = row.statuses;
        EXPECT_EQ(Verify(Image(row.file)).Flags(), row.flags) << "case " << &row - cases;
    }
}

TEST_F(Verdict, TellsWhenARevocationListIsNotAtHand)
{
    EXPECT_EQ(Verify(Image("revoked.exe")).Flags(), "0x39005");
    // With `DontRenewCrlCtl` the result is the same 0x29005 that the unrevoked `rsa-sha256.exe`
    // gets, so nothing tells that a list was missing.
    EXPECT_EQ(Verify(Image("revoked.exe"), VerificationFlag::DontRenewCrlCtl).Flags(), "0x29005");

    system_.SetCrls({test::PkiPath("ca.crl"), test::PkiPath("root.crl")});
    EXPECT_EQ(Verify(Image("revoked.exe")).Flags(), "0x29003");
}

TEST_F(Verdict, NamesARevocationCheckThatDidNotEnd)
{
    // The system's check ends only when it is cancelled, so the wait always runs out first, on any machine.
    namespace sys = system_trust;
    crypto::crypto_provider::winapi::CryptoFunctions& functions =
        *crypto::crypto_provider::winapi::LoadCryptoFunctions();
    // `functions` refers to the table that the verifier itself calls through, so the replacement
    // acts beyond this test. This copy is what puts it back.
    const auto real = functions;
    functions.CertVerifyRevocation = [](std::uint32_t, std::uint32_t, std::uint32_t, auto, std::uint32_t,
                                        const sys::RevocationParameters* parameters, sys::RevocationStatus* status) {
        // The verifier must set `cancelled` when its wait runs out; if it did not, this loop would
        // never end and the test would hang.
        while (!*parameters->cancelled)
            os::Sleep(1);
        status->error = sys::kErrorRevocationOffline;
        return false;
    };
    // The lists are at hand, so the result comes from the check that did not end and not from a
    // missing list.
    system_.SetCrls({test::PkiPath("ca.crl"), test::PkiPath("root.crl")});
    // Untrusted, with CrlRetrievalSkipped: vyrcheck reads "revocation unknown".
    EXPECT_EQ(Verify(Image("rsa-sha256.exe")).Flags(), "0x39041");
    // `EXPECT_EQ` above does not leave the function when it fails, so this line is still reached.
    // An `ASSERT_EQ` there could leave the replacement in place for later tests.
    functions = real;
}

TEST_F(Verdict, FallsBackOnTheSystemsRoots)
{
    // Without a checker the system's stores decide. The steps build on each other: the vendor root
    // is added while the ordinary root is still there, and the flags go from 0x21041 to 0x21005 to
    // 0x2100d.
    settings_.checker = nullptr;
    EXPECT_EQ(Verify(Image("rsa-sha256.exe")).Flags(), "0x21041");
    system_.AddRoot(test::PkiCertificate("root"));
    EXPECT_EQ(Verify(Image("rsa-sha256.exe")).Flags(), "0x21005");
    system_.AddVendorRoot(test::PkiCertificate("root"));
    EXPECT_EQ(Verify(Image("rsa-sha256.exe")).Flags(), "0x2100d");
}

TEST_F(Verdict, ACheckThatCannotBeMadeIsAFailure)
{
    // The checker's own code must come out unchanged. `Verify` also expects that `Trusted` is not
    // set along with it.
    checker_->expirationAnswer = vyr::errUnexpected;
    EXPECT_EQ(Verify(Image("rsa-sha256.exe")).code, vyr::errUnexpected);
}

// Issuers are matched by their text, which 8-bit strings give only in UTF-8: Latin-1 in a TeletexString, as old
// certificates have it, cannot be matched and ends the check with the text conversion's code.
TEST_F(Verdict, AnIssuerThatIsNotUtf8IsACastThatFails)
{
    test::Bytes image = test::ReadFile(Image("rsa-sha256.exe"));
    const std::string_view name = "Example Root";
    const auto found = std::search(image.begin(), image.end(), name.begin(), name.end());
    // Without a match the writes below would go through the end iterator, so the test has to stop
    // here.
    ASSERT_NE(found, image.end());
    constexpr std::uint8_t kTeletexString = 0x14;
    // In UTF-8 this byte opens a sequence of three, but the letter "a" follows it, so the text is
    // invalid. It replaces the "x" of "Example" one for one, and the length byte just before the
    // name stays right; the byte before that is the string's type.
    constexpr std::uint8_t kLatinSmallEWithAcute = 0xE9;
    *(found - 2) = kTeletexString;
    *(found + 1) = kLatinSmallEWithAcute;

    const test::TempFolder folder;
    test::WriteFile(folder / "latin1.exe", image);
    EXPECT_EQ(Verify(folder / "latin1.exe").code, vyr::errBadCast);
}

} // namespace
} // namespace filesystem_services::authenticode
