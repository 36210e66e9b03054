#include "request_test.h"

#include <host/certificate_databases.h>
#include <support/bytes.h>
#include <support/command.h>
#include <vyr/text/encoding.h>

namespace test {
namespace {

using Verdicts = RequestTest;

TEST_F(Verdicts, DescribesASignerUnderARootOfTheDatabase)
{
    Start("root.pem", "untrusted stranger.pem");
    EXPECT_EQ(Ask(), Answer(1, 0x29005));
    EXPECT_EQ(info.signerCommonName, u"Example RSA Signer");
    EXPECT_EQ(info.signerOrganization, u"Example Org");
    EXPECT_EQ(info.fileFormat, filesystem_services::authenticode::FileFormat::PortableExecutable);
    EXPECT_EQ(info.rootCertBaseVersion, 1U);
    EXPECT_EQ(info.baseVersion, 2U);
    EXPECT_EQ(RunShell("openssl x509 -noout -serial -fingerprint -sha1 -in " + PkiPath("rsa.pem") +
                       " | cut -d= -f2 | tr -d : | tr A-F a-f")
                  .output,
              std::string(vyr::text::ToUtf8(info.serial).c_str()) + "\n" + ToHex(info.thumbprint.value) + "\n");
    EXPECT_EQ(ToHex(vyr::ByteRange(state).first(8)), "1300000058010000");
}

TEST_F(Verdicts, FollowsTheReputationDatabase)
{
    Start("other-root.pem", "untrusted stranger.pem");
    const std::pair<const char*, Answer> cases[] = {
        {"trusted rsa.pem", {1, 0x28005}},
        {"explicit rsa.pem", {3, 0x2800D}},
        {"untrusted rsa.pem", {2, 0x28049}},
    };
    for (const auto& [list, answer] : cases)
    {
        UpdateReputation(list);
        state.clear();
        EXPECT_EQ(Ask(), answer) << list;
    }
}

TEST_F(Verdicts, DistrustAKeyByItsCertificateButTrustNoCertificateByItsKey)
{
    // The signer's certificate with the outer NULL parameters dropped: another thumbprint, the same key.
    file = ReadFile(SourcePath("tests/fixtures/forged/rsa-no-null.exe"));
    Start("root.pem", "untrusted rsa.pem");
    const Answer distrusted(2, 0x28049);
    EXPECT_EQ(Ask(), distrusted);

    // The hint names the key, so a new database that still distrusts it changes nothing.
    UpdateReputation("untrusted rsa.pem\nuntrusted stranger.pem");
    EXPECT_EQ(Ask(), distrusted);
    EXPECT_EQ(bytesRead, 0U);
    // A thumbprint alone writes no record for the key.
    const CommandResult thumbprint =
        RunShell("openssl x509 -noout -fingerprint -sha1 -in " + PkiPath("rsa.pem") + " | cut -d= -f2 | tr -d :");
    UpdateReputation("untrusted " + thumbprint.output.substr(0, 40));
    EXPECT_EQ(Ask().status, 1U);

    // Trusted by its own thumbprint, the certificate stays trusted for what was signed before its key's distrust began.
    UpdateRoots("other-root.pem");
    const std::pair<const char*, uint32_t> dated[] = {{"2030-01-01T00:00:00Z", 1}, {"2024-01-01T00:00:00Z", 2}};
    for (const auto& [begins, status] : dated)
    {
        UpdateReputation("trusted ../forged/rsa-no-null.pem\nuntrusted rsa.pem end=" + std::string(begins));
        state.clear();
        EXPECT_EQ(Ask().status, status) << begins;
    }

    file = SignedFile("rsa-sha256.exe");
    UpdateRoots("other-root.pem");
    UpdateReputation("trusted key:rsa.pem");
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(Verdicts, DistrustsUnsignedAndTamperedFilesAlsoOnARecheck)
{
    Start("root.pem", "explicit rsa.pem");
    Bytes tampered = file;
    tampered[0x200] ^= 1;
    for (const Bytes& content : {tampered, SignedFile("unsigned.exe"), ToBytes("plain text"), Bytes()})
    {
        file = content;
        state.clear();
        EXPECT_EQ(Ask().status, 2U);
        Wait(1999);
        EXPECT_EQ(Ask().status, 2U);
        EXPECT_FALSE(Verified());
        Wait(1);
        EXPECT_EQ(Ask().status, 2U);
        EXPECT_TRUE(Verified());
    }
    EXPECT_TRUE(info.subject.empty());
    EXPECT_EQ(info.baseVersion, 0U);
}

TEST_F(Verdicts, RefusesBadArgumentsAndLeavesTheState)
{
    settings.useWexForSignatureCheck = false;
    StartWithoutDatabases();
    EXPECT_EQ(Ask().status, 2U);
    const vyr::Bytes kept = state;
    const auto io = host::OpenMemory(file);
    const SignatureCheckFlags flags(kPlain);
    EXPECT_EQ(factory->GetSignature(nullptr, flags, &state, &info), vyr::errInvalidArgument);
    EXPECT_EQ(factory->GetSignature(io.get(), flags, nullptr, &info), vyr::errInvalidArgument);
    EXPECT_EQ(factory->GetSignature(io.get(), flags, &state, nullptr), vyr::errInvalidArgument);
    // The settings take UseWexReputation away, which the reuse needs.
    EXPECT_EQ(factory->GetSignature(io.get(), SignatureCheckFlags(kWithCloudAndReuse), &state, &info),
              vyr::errInvalidArgument);
    EXPECT_EQ(state, kept);
}

TEST_F(Verdicts, NeedsSettingsAndDatabasesButTakesThemLateWhenAllowedTo)
{
    StartWithoutDatabases();
    const auto creationCode = [&](SignatureCheckingSettings* record) {
        try
        {
            host.Create<vyr::IObject>(kSignatureProviderFactoryClassId, record);
            return vyr::sOK;
        }
        catch (const host::Error& error)
        {
            return error.Code();
        }
    };
    SignatureCheckingSettings strict;
    EXPECT_EQ(creationCode(nullptr), vyr::errInvalidArgument);
    EXPECT_EQ(creationCode(&strict), vyr::errExceptionHasNoResultCode);
    EXPECT_TRUE(Traced("Databases are required!"));

    EXPECT_EQ(Ask().status, 2U);
    const auto early = factory;
    Start("root.pem", "untrusted stranger.pem");
    factory = early;
    EXPECT_EQ(Ask().status, 1U);
}

class SystemStore : public RequestTest
{
protected:
    SystemStore()
    {
        WriteFile(trust.StoreFolder("enterprise/Signers") + "/other.der", PkiCertificate("ec"));
        WriteFile(leaf, PkiCertificate("rsa"));
        settings.useSystemCertificateStore = true;
        settings.systemCertificateStoreName = u"Signers";
    }

    const std::string leaf = trust.StoreFolder("enterprise/Signers") + "/leaf.der";
};

TEST_F(SystemStore, TrustsExplicitlyUntilItIsReadAgainWithoutTheSigner)
{
    StartWithoutDatabases();
    EXPECT_EQ(Ask().status, 3U);
    std::remove(leaf.c_str());
    Wait(7000);
    EXPECT_EQ(Ask().status, 3U);
    Wait(1);
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(SystemStore, CountsAsEmptyWhileItCannotBeOpened)
{
    StartWithoutDatabases();
    const std::string store = trust.StoreFolder("enterprise/Signers");
    std::rename(store.c_str(), (store + ".away").c_str());
    Wait(7001);
    EXPECT_EQ(Ask().status, 2U);
    EXPECT_TRUE(Traced("0xa3451001")) << Trace();
    std::rename((store + ".away").c_str(), store.c_str());
    Wait(2001);
    EXPECT_EQ(Ask().status, 3U);
}

TEST_F(SystemStore, YieldsToTheDatabaseAndTheCloud)
{
    Start("other-root.pem", "untrusted stranger.pem");
    cloud->Say(reputation::Status::Untrusted);
    EXPECT_EQ(Ask(kWithCloud).status, 2U);
    UpdateReputation("trusted rsa.pem");
    EXPECT_EQ(Ask(kWithCloud).status, 1U);
}

TEST_F(SystemStore, KeepsAStateWhenTheDatabaseLaterDistrustsTheSignersKeyAlone)
{
    // Until the state expires, as a state trusted through a record of the signer's CA or through the cloud does.
    Start("other-root.pem", "untrusted stranger.pem");
    EXPECT_EQ(Ask().status, 3U);
    UpdateReputation("untrusted key:rsa.pem");
    EXPECT_EQ(Ask().status, 3U);
    EXPECT_FALSE(Verified());
    state.clear();
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(SystemStore, LeavesATimestampsChainTheDistrustOfAKeyThatItTrustsOnceItHasBegun)
{
    // The CA issued both the signer, which expired in 2020, and the authority that stamped it in 2019. The check is
    // made in 2025.
    WriteFile(trust.StoreFolder("enterprise/Signers") + "/ca.der", PkiCertificate("ca"));
    Start("root.pem", "untrusted key:ca.pem end=2024-06-01T00:00:00Z");
    file = SignedFile("expired-stamped-in-time.exe");
    EXPECT_EQ(Ask().status, 2U);
}

TEST_F(SystemStore, IsTheOnlySettingThatCanChange)
{
    StartWithoutDatabases();
    const auto subscriber = vyr::MakeObject<Subscriber>();
    Subscribe(subscriber);
    const auto control = vyr::QueryInterfaceOrThrow<ISignatureProviderFactorySettings>(factory);
    EXPECT_EQ(control->SetSettings(nullptr), vyr::errInvalidArgument);
    EXPECT_EQ(control->GetSettings(nullptr), vyr::errInvalidArgument);

    SignatureCheckingSettings wanted = settings;
    wanted.useWexForSignatureCheck = false;
    wanted.rootCertificatesDatabasePath = u"elsewhere";
    EXPECT_EQ(control->SetSettings(&wanted), vyr::sOK);
    EXPECT_TRUE(Traced("The value 'elsewhere' of the field 'rootCertificatesDatabasePath' was ignored."));
    EXPECT_EQ(subscriber->heard, "");

    const std::tuple<bool, const char16_t*, uint32_t> cases[] = {
        {false, u"Signers", 2}, {true, u"", 2}, {true, u"Absent", 2}, {true, u"Signers", 3}};
    for (const auto& [use, name, status] : cases)
    {
        settings.useSystemCertificateStore = wanted.useSystemCertificateStore = use;
        settings.systemCertificateStoreName = wanted.systemCertificateStoreName = name;
        EXPECT_EQ(control->SetSettings(&wanted), vyr::sOK);
        EXPECT_EQ(std::exchange(subscriber->heard, ""), "store ");

        SignatureCheckingSettings reported;
        EXPECT_EQ(control->GetSettings(&reported), vyr::sOK);
        EXPECT_EQ(reported, settings);
        Wait(2001);
        EXPECT_EQ(Ask().status, status);
    }
}

} // namespace
} // namespace test
