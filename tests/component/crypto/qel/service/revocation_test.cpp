/*
 * Checks how revocation databases reach signature verifiers: when one is needed, which containers
 * are refused and when an update takes effect. A container comes either through the host's
 * provider, which verifies it, or through CrlProvider, which does not. An update is first offered
 * and then applied with HandleUpdate or dropped with RollbackUpdate; verifiers created afterwards
 * show the outcome. For signed.txt the flags are 0x27 with a database that does not revoke its
 * signer, 0x805 with one that does, and 0x37 with none.
 */
#include "service_test.h"

#include <host/data_storage.h>
#include <host/updater.h>

#include <map>
#include <thread>

namespace test {
namespace {

constexpr vyr::result_t kDatabaseAbsent = vyr::MakeResult(0xA3330006);
constexpr vyr::result_t kDuplicateDatabase = vyr::MakeResult(0xA3330009);

/// Hands out its container unverified.
struct CrlProvider : vyr::Implements<IQelCrlProvider, IQelCrlContainer>
{
    explicit CrlProvider(const std::string& name) : bytes(Fixture(name)) {}

    // The provider is its own container, so a test that keeps the pointer can change the code or
    // the counter while the service uses it.
    vyr::result_t GetCrlContainer(vyr::intrusive_ptr<IQelCrlContainer>& container) override
    {
        container = this;
        return vyr::sOK;
    }

    // Every attempt is counted, failed ones too, and the bytes are handed out even when the code
    // is a failure.
    vyr::result_t GetData(vyr::ByteRange& data) override
    {
        ++reads;
        data = bytes;
        return code;
    }

    Bytes bytes;
    vyr::result_t code = vyr::sOK;
    int reads = 0;
};

/// Unlike the host's, its class 0 need not hold every root.
struct RootsByClass : vyr::Implements<ITrustedRootsProvider>
{
    // A class without an entry gets no roots and still succeeds, because the map's operator[]
    // creates an empty list for it.
    vyr::result_t GetTrustedRoots(std::uint32_t classId, RootCertificates& roots) override
    {
        for (const char* name : names[classId])
            roots.push_back(vyr::ToBytes(Fixture(name)));
        return vyr::sOK;
    }

    std::map<std::uint32_t, std::vector<const char*>> names;
};

class QelRevocation : public QelServiceTest
{
protected:
    using Delegate = vyr::intrusive_ptr<updater::IStorageUpdateDelegate>;

    Delegate UseUpdatable(const std::string& name)
    {
        return vyr::QueryInterfaceOrThrow<updater::IStorageUpdateDelegate>(UseContainer(name));
    }

    // Offers a container as an update without applying it. The folder is local to this call, so
    // the delegate has to take what it needs during VerifyUpdate. The default item name differs
    // from the file's name in case only, and such an item is still recognised.
    static vyr::result_t Offer(const Delegate& delegate, const Bytes& container, const char16_t* item = u"QELCRL.rdb")
    {
        const TempFolder folder;
        WriteFile(folder / "qelcrl.rdb", container);
        return delegate->VerifyUpdate(host::CreateFolderStorage(folder.Path()).get(), {{}, {{item}}});
    }

    // Goes round the host's registration, which throws for a container it does not accept, so the
    // service itself has to judge the bytes.
    auto UseUnverified(const std::string& name)
    {
        const auto provider = vyr::MakeObject<CrlProvider>(name);
        host_.GetLocator().Register<IQelCrlProvider>(provider);
        return provider;
    }

    void UseRoots(const std::map<std::uint32_t, std::vector<const char*>>& names)
    {
        const auto roots = vyr::MakeObject<RootsByClass>();
        roots->names = names;
        host_.GetLocator().Register<ITrustedRootsProvider>(roots);
        host_.GetLocator().Register<ITestRootsProvider>(nullptr);
        // Created after the registrations, so that the service used by the test works with these
        // roots and not with those of the base fixture.
        service_ = host_.Create<IQelService>(kQelServiceClassId);
    }
};

TEST_F(QelRevocation, TheOptionsDecideWhetherAProviderIsNeeded)
{
    // Exactly one of the two options must be given: neither and both are refused alike.
    EXPECT_EQ(TryCreateVerifier({}), vyr::errInvalidArgument);
    EXPECT_EQ(TryCreateVerifier(kRequired | kOptional), vyr::errInvalidArgument);
    EXPECT_EQ(TryCreateVerifier(kOptional, kClass + 1), vyr::errUnspecified);
    // Without a provider the object is still trusted, but the flags gain 0x10: 0x27 + 0x10 = 0x37.
    EXPECT_EQ(Verify(CreateVerifier(kOptional), "signed.txt"), 0x37u);
    EXPECT_EQ(TryCreateVerifier(kRequired), vyr::errInterfaceNotSupported);

    UseContainer("signer-revoked.rdb");
    // Optional does not mean ignored: once a container is there, its revocations count.
    EXPECT_EQ(Verify(CreateVerifier(kOptional), "signed.txt"), 0x805u);
}

TEST_F(QelRevocation, AnUpdateReachesNewVerifiersOnly)
{
    const Delegate delegate = UseUpdatable("nothing-revoked.rdb");
    const VerifierPtr old = CreateVerifier();

    ASSERT_EQ(Offer(delegate, Fixture("signer-revoked.rdb")), vyr::sOK);
    // The rollback discards the offer, so the HandleUpdate that follows succeeds but changes
    // nothing.
    EXPECT_EQ(delegate->RollbackUpdate(), vyr::sOK);
    EXPECT_EQ(delegate->HandleUpdate(), vyr::sOK);
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x27u);

    ASSERT_EQ(Offer(delegate, Fixture("objects-revoked.rdb")), vyr::sOK);
    // While one offer is pending a second one is refused, and the pending one is the one applied
    // below.
    EXPECT_EQ(Offer(delegate, Fixture("nothing-revoked.rdb")), vyr::errInvalidState);
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x27u);
    EXPECT_EQ(delegate->HandleUpdate(), vyr::sOK);
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x805u);
    // A verifier keeps the database it was created with, whatever is applied later.
    EXPECT_EQ(Verify(old, "signed.txt"), 0x27u);

    // An empty container is accepted, and even a verifier created with kRequired then gives 0x37,
    // as if there were no database.
    ASSERT_EQ(Offer(delegate, {}), vyr::sOK);
    EXPECT_EQ(delegate->HandleUpdate(), vyr::sOK);
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x37u);
}

TEST_F(QelRevocation, TheHostsUpdaterKeepsOnlyWhatTheProviderAccepts)
{
    const TempFolder folder;
    const auto open = [&] { return host::RegisterQelCrlProvider(host_, *host::CreateFolderStorage(folder.Path())); };
    // The folder is still empty, and registration needs a container to start from.
    EXPECT_THROW(open(), host::Error);
    WriteFile(folder / "qelcrl.rdb", Fixture("nothing-revoked.rdb"));
    const Delegate delegate = vyr::QueryInterfaceOrThrow<updater::IStorageUpdateDelegate>(open());
    const auto update = [&](const char* name) {
        return host::UpdateStorage({delegate.get()}, folder.Path(), {{"qelcrl.rdb", FixturePath(name)}});
    };

    EXPECT_EQ(update("signer-revoked.rdb"), vyr::sOK);
    EXPECT_EQ(update("code-signed.rdb"), vyr::errObjectUntrusted);
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x805u);
    // Reading the folder again shows that the refused update did not replace the accepted file on
    // disk either.
    open();
    EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x805u);
}

TEST_F(QelRevocation, AContainerThatTheServiceCouldNotUseIsRefused)
{
    // Starting from a container that revokes the signer makes 0x805 the proof that it is still in
    // use; an accepted replacement or a lost database would show.
    const Delegate delegate = UseUpdatable("signer-revoked.rdb");
    const std::pair<const char*, vyr::result_t> cases[] = {
        {"unsigned.txt", kInvalidFormat},        {"code-signed.rdb", vyr::errObjectUntrusted},
        {"duplicate.rdb", kDuplicateDatabase},   {"other-duplicate.rdb", kDuplicateDatabase},
        {"other-malformed.rdb", kInvalidFormat},
    };
    for (const auto& [name, code] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Offer(delegate, Fixture(name)), code);
        // Under another item name the same bytes are not examined, and as nothing is pending the
        // next HandleUpdate has no effect.
        EXPECT_EQ(Offer(delegate, Fixture(name), u"other.rdb"), vyr::sOK);
        EXPECT_EQ(delegate->HandleUpdate(), vyr::sOK);
        EXPECT_THROW(UseContainer(name), host::Error);
        EXPECT_EQ(Verify(CreateVerifier(), "signed.txt"), 0x805u);
    }
}

TEST_F(QelRevocation, ATestRootNeedsADatabaseOnlyByPolicy)
{
    roots_->AddTestRoots(kClass, {FixturePath("pki/other-root.der")});
    const Delegate delegate = UseUpdatable("nothing-revoked.rdb");
    // The container has no database for the added test root, which costs only the extra 0x10 in
    // the flags.
    EXPECT_EQ(Verify(CreateVerifier(), "stranger.txt"), 0x37u);

    roots_->SetTestRootPolicy(TestRootHandlingPolicyFlag::CrlMustExist);
    // The policy overrides the option: even an optional database must now exist for the test root,
    // and the next line shows updates held to the same rule.
    EXPECT_EQ(TryCreateVerifier(kOptional), vyr::errNotFound);
    EXPECT_EQ(Offer(delegate, Fixture("nothing-revoked.rdb")), kDatabaseAbsent);
    ASSERT_EQ(Offer(delegate, Fixture("both-roots.rdb")), vyr::sOK);
    delegate->HandleUpdate();
    EXPECT_EQ(Verify(CreateVerifier(), "stranger.txt"), 0x27u);
}

TEST_F(QelRevocation, ADatabaseCountsOnlyForTheRootThatVerifiedIt)
{
    UseRoots({{kAllRootsClassId, {"pki/root.der"}}, {kClass, {"pki/twin-root.der"}}});
    UseUnverified("nothing-revoked.rdb");
    // The container is verified by a root of another class, so it does not count for the root of
    // kClass.
    EXPECT_EQ(TryCreateVerifier(), vyr::errNotMatched);
    UseUnverified("code-signed.rdb");
    // Optional excuses a missing container, but not one whose signature is not trusted.
    EXPECT_EQ(TryCreateVerifier(kOptional, kAllRootsClassId), vyr::errObjectUntrusted);
}

TEST_F(QelRevocation, ADatabaseVerifiedByARequestThatFailedIsStillConsulted)
{
    // Class 1 lists a valid root before a file that is not a certificate, so its request fails
    // only after that root could verify a database. Class 2 has the same root and must still find
    // that database.
    UseRoots(
        {{kAllRootsClassId, {"pki/other-root.der"}}, {1, {"pki/root.der", "unsigned.txt"}}, {2, {"pki/root.der"}}});
    UseContainer("both-roots-revoked.rdb");
    EXPECT_EQ(TryCreateVerifier(kRequired, 1), kInvalidFormat);
    EXPECT_EQ(Verify(CreateVerifier(kRequired, 2), "signed.txt"), 0x805u);
}

TEST_F(QelRevocation, AnUnreadableContainerIsNotRememberedAsEmpty)
{
    const auto provider = UseUnverified("signer-revoked.rdb");
    provider->code = vyr::errAccessDenied;
    // A read failure is tolerated when the database is optional; when it is required, the
    // provider's own code comes back.
    EXPECT_EQ(Verify(CreateVerifier(kOptional), "signed.txt"), 0x37u);
    EXPECT_EQ(TryCreateVerifier(kRequired), vyr::errAccessDenied);

    provider->code = vyr::sOK;
    provider->reads = 0;
    EXPECT_EQ(Verify(CreateVerifier(kRequired), "signed.txt"), 0x805u);
    EXPECT_EQ(Verify(CreateVerifier(kOptional), "signed.txt"), 0x805u);
    // Both verifiers share one successful read, whereas the earlier failures were not remembered.
    EXPECT_EQ(provider->reads, 1);
}

TEST_F(QelRevocation, VerifiersAreMadeAndUsedWhileUpdatesArrive)
{
    const Delegate delegate = UseUpdatable("nothing-revoked.rdb");
    const VerifierPtr shared = CreateVerifier();
    constexpr int kRounds = 6;
    const auto work = [&] {
        for (int i = 0; i < kRounds; ++i)
        {
            const std::uint32_t flags = Verify(CreateVerifier(), "signed.txt");
            // An update may be applied before or after this verifier is created, so either verdict
            // is right, but no third one is.
            EXPECT_TRUE(flags == 0x27 || flags == 0x805) << flags;
            EXPECT_EQ(Verify(shared, "signed.txt"), 0x27u);
        }
    };
    // The threads are declared last and so are joined first, before the verifier and the delegate
    // they refer to are released.
    const std::jthread workers[] = {std::jthread(work), std::jthread(work), std::jthread(work)};
    for (int i = 0; i < kRounds; ++i)
    {
        // Only this thread makes offers, and each is applied before the next, so none can meet a
        // pending one.
        EXPECT_EQ(Offer(delegate, Fixture(i % 2 == 0 ? "signer-revoked.rdb" : "nothing-revoked.rdb")), vyr::sOK);
        EXPECT_EQ(delegate->HandleUpdate(), vyr::sOK);
    }
}

} // namespace
} // namespace test
