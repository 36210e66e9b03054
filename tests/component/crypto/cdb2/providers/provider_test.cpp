/*
 * Tests the providers of certificate stores through the host, with databases made by the
 * `make-database` script. The fixture puts version 1 of both databases into `live_`, `Create`
 * opens them from files or from a storage, and `GetStores` and `Parents` query the result. An
 * update is verified first and then either handled or rolled back; handling swaps the stores and
 * tells the subscriber. `DatabaseUpdaterTest` drives whole updates from `scratch_` through the
 * host, once for files and once for a storage.
 */
#include "subscriber.h"

#include <crypto/cdb2/database_provider.h>
#include <gtest/gtest.h>
#include <host/certificate_databases.h>
#include <host/data_storage.h>
#include <host/updater.h>
#include <support/bytes.h>
#include <support/certificate_factory.h>
#include <support/command.h>
#include <vyr/text/encoding.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace crypto::cdb2 {
namespace {

using crypto_provider::HashType;
using test::Bytes;
using updater::IStorageUpdateDelegate;
using updater::IUpdateDelegate;

const Bytes kThumbprint(20, 0xAB);
const std::string kRoots = "rootcertdb.dat";
const std::string kReputations = "certdb_v2.dat";

// Shares ownership of the stores, so a test that keeps one can still ask a store that an update
// has replaced.
struct Stores
{
    std::shared_ptr<ILocalCertificatesStore> reputations;
    std::shared_ptr<ILocalRootCertificatesStore> roots;

    LocalStatus Status() const
    {
        LocalCertificateStatus status;
        EXPECT_EQ(reputations->GetStatus(CertificateThumbprint{HashType::Sha1, kThumbprint}, status), vyr::sOK);
        return status.status;
    }
};

// A delegate for both kinds of update that declines at verification. It has accepted nothing, so
// handling or rolling back is an unexpected call.
class Refuser : public vyr::Implements<IUpdateDelegate, IStorageUpdateDelegate>
{
public:
    vyr::result_t VerifyUpdate(const vyr::vector_t<updater::UpdateCategory>&) override { return vyr::errProhibited; }
    vyr::result_t VerifyUpdate(storage::IDataStorage*, const updater::StorageUpdateInfo&) override
    {
        return vyr::errProhibited;
    }
    vyr::result_t HandleUpdate() override { return vyr::errUnexpected; }
    vyr::result_t RollbackUpdate() override { return vyr::errUnexpected; }
};

/// The databases in use lie in one folder and trust `root_` and kThumbprint; everything else lies in another.
class DatabaseProviderTest : public testing::Test
{
protected:
    DatabaseProviderTest()
    {
        // Registration comes before the next line, which looks the subscription interface up in
        // the host's locator.
        host::RegisterCertificateDatabases(host_, {});
        vyr::GetInterface<IEventsSubscription>(&host_.GetLocator())->Subscribe(subscriber_.get());
        WriteRoots(live_ / kRoots, 1, {root_.der});
        WriteReputations(live_ / kReputations, 1, "trusted " + test::ToHex(kThumbprint));
    }

    static void RunScript(const std::string& arguments, int version)
    {
        const std::string script = test::SourcePath("scripts/make-database");
        // A failed assertion leaves only this function: the test is marked as failed, but the
        // caller goes on.
        ASSERT_EQ(test::RunShell(script + " --version " + std::to_string(version) + " " + arguments).status, 0);
    }

    static void WriteRoots(const std::string& path, int version, const std::vector<Bytes>& certificates)
    {
        // The script gets a folder as its input, with one file for each certificate, named by its
        // index. The folder has to last until the script has ended.
        const test::TempFolder inputs;
        for (std::size_t index = 0; index < certificates.size(); ++index)
            test::WriteFile(inputs / std::to_string(index), certificates[index]);
        RunScript("roots " + path + " " + inputs.Path(), version);
    }

    void WriteReputations(const std::string& path, int version, const std::string& list) const
    {
        // The list stays in `scratch_`, where `Update` later delivers it as a file that is neither
        // of the two databases.
        test::WriteFile(scratch_ / "list", list);
        RunScript("reputation " + path + " " + scratch_ / "list", version);
    }

    vyr::result_t Create(const std::string& reputations, const std::string& roots, const std::string& indexFolder = {},
                         storage::IDataStorage* storage = nullptr)
    try
    {
        using vyr::text::ToUtf16;
        DatabaseProviderSettings settings{ToUtf16(reputations), ToUtf16(roots), ToUtf16(indexFolder)};
        // The old provider goes first, so after a failure `provider_` is null rather than the
        // previous one.
        provider_.reset();
        provider_ = host_.Create<ILocalStoresProvider>(
            storage ? kStorageDatabaseProviderClassId : kFilesystemDatabaseProviderClassId, &settings, storage);
        return vyr::sOK;
    }
    catch (const host::Error& error)
    {
        return error.Code();
    }

    vyr::result_t CreateBoth() { return Create(live_ / kReputations, live_ / kRoots); }

    // The pointer is borrowed: the reference taken by the query ends with this function, and
    // `provider_` has to keep the object alive while the pointer is used.
    template <class I>
    I* As() const
    {
        return vyr::QueryInterfaceOrThrow<I>(provider_).get();
    }

    Stores GetStores() const
    {
        Stores stores;
        EXPECT_EQ(provider_->GetLocalStores(stores.reputations, stores.roots), vyr::sOK);
        return stores;
    }

    std::vector<Bytes> Parents(const Bytes& child) const
    {
        // Starts with one empty element, so a search that left old content in place would show up
        // as an extra parent.
        vyr::vector_t<vyr::Bytes> found(1);
        EXPECT_EQ(As<ITrustedCertificateProvider>()->FindParentCertificates(child, found), vyr::sOK);
        std::vector<Bytes> parents;
        for (const vyr::Bytes& parent : found)
            parents.emplace_back(parent.begin(), parent.end());
        return parents;
    }

    // "elsewhere" names no real file. The verified database is the one already lying at the path
    // the provider was created with.
    vyr::result_t Verify(vyr::u16string_view category, vyr::u16string_view name) const
    {
        const updater::UpdatedFile file{name, u"elsewhere"};
        return As<IUpdateDelegate>()->VerifyUpdate({updater::UpdateCategory{category, {file}}});
    }

    // Members are destroyed from the last to the first: the provider goes before the host, and
    // both before the folders that hold their files.
    test::TempFolder live_;
    test::TempFolder scratch_;
    test::Certificate root_ = test::IssueSelfSigned({"/CN=Root", {test::kCa}});
    test::Certificate newRoot_ = test::IssueSelfSigned({"/CN=New Root", {test::kCa}});
    vyr::intrusive_ptr<Subscriber> subscriber_ = vyr::MakeObject<Subscriber>();
    host::Host host_;
    vyr::intrusive_ptr<ILocalStoresProvider> provider_;
};

TEST_F(DatabaseProviderTest, EachRootOfTheSystemIsItsOwnParent)
{
    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    RunScript("roots " + live_ / kRoots + " " + bundle, 1);
    // Only a root database is given, so the provider has no reputation store, as the null check
    // below confirms.
    host::RegisterCertificateDatabases(host_, {.rootDatabase = live_ / kRoots, .indexFolder = scratch_.Path()});
    provider_ = vyr::GetInterface<ILocalStoresProvider>(&host_.GetLocator());
    EXPECT_EQ(GetStores().reputations, nullptr);

    const std::vector<Bytes> roots = test::ReadPemCertificates(bundle);
    ASSERT_GT(roots.size(), 50U);
    for (const Bytes& root : roots)
    {
        const std::vector<Bytes> parents = Parents(root);
        // Other roots may match as parents too, so the test wants the root exactly once rather
        // than alone.
        EXPECT_EQ(std::count(parents.begin(), parents.end(), root), 1) << test::ToHex(root);
    }
    EXPECT_TRUE(Parents(root_.der).empty());
}

TEST_F(DatabaseProviderTest, TheHostMakesNoIndexFolderThatIsMissing)
{
    try
    {
        host::RegisterCertificateDatabases(host_,
                                           {.rootDatabase = live_ / kRoots, .indexFolder = scratch_ / "new/folder"});
        ADD_FAILURE();
    }
    catch (const host::Error& error)
    {
        EXPECT_EQ(std::string(error.what()),
                  scratch_ / "new/folder: no such folder: a folder on its path is missing or is a file");
    }
    // Not even the first missing folder of the path may be made.
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "new"));
}

TEST_F(DatabaseProviderTest, IdentifiersNarrowTheSearchAndTheIssuerNameIsTheLastResort)
{
    // Both certificates have the same name, so only the key identifier and the serial number tell
    // them apart. The serial 0x80 is encoded as 00 80 in DER, because its top bit would otherwise
    // make it negative.
    const auto twin = [](long serial, const std::string& identifier) {
        return test::IssueSelfSigned({.subject = "/CN=Twin",
                                      .extensions = {test::kCa, "subjectKeyIdentifier=" + identifier},
                                      .serialNumber = serial});
    };
    const test::Certificate one = twin(0x80, "01:01");
    const test::Certificate two = twin(2, "02:02");
    WriteRoots(live_ / kRoots, 1, {one.der, two.der, root_.der});
    ASSERT_EQ(CreateBoth(), vyr::sOK);

    // The comparison depends on order, and the certificate with the smaller encoding is expected
    // first.
    const std::vector<Bytes> both = {std::min(one.der, two.der), std::max(one.der, two.der)};
    const std::string name = "A113A411300F310D300B06035504030C045477696E";
    // These are authority key identifiers in DER: tag 80 is the key identifier, A1 the issuer's
    // name and 82 the serial. The fourth case names the identifier of `two` with the serial of
    // `one`, and the fifth an unknown identifier. Neither fits a certificate, so the search falls
    // back to the issuer's name and gives both.
    const std::pair<std::string, std::vector<Bytes>> cases[] = {
        {"300480020202", {two.der}},
        {"3019" + name + "82020080", {one.der}},
        {"301D80020101" + name + "82020080", {one.der}},
        {"301D80020202" + name + "82020080", both},
        {"300480020909", both},
    };
    for (const auto& [authority, expected] : cases)
        EXPECT_EQ(Parents(test::Issue({"/CN=Leaf", {"2.5.29.35=DER:" + authority}}, one).der), expected) << authority;
    EXPECT_EQ(Parents(test::Issue({"/CN=Leaf"}, root_).der), std::vector<Bytes>{root_.der});

    // Twenty bytes that are no certificate are refused before the output is touched, so its one
    // element stays.
    vyr::vector_t<vyr::Bytes> untouched(1);
    EXPECT_EQ(As<ITrustedCertificateProvider>()->FindParentCertificates(kThumbprint, untouched),
              vyr::errInvalidArgument);
    EXPECT_EQ(untouched.size(), 1U);
}

TEST_F(DatabaseProviderTest, ReputationsAreFoundByThumbprintAndByKey)
{
    const std::string certificate = test::SourcePath("tests/fixtures/pki/rsa.pem");
    const Bytes sha1 = test::FromHex(
        test::RunShell("openssl x509 -outform DER -in " + certificate + " | sha1sum").output.substr(0, 40));
    // The key is needed as a bare `RSAPublicKey`, not in the wrapper that `-pubkey` prints, hence
    // the second command.
    const Bytes key = test::ToBytes(test::RunShell("openssl x509 -noout -pubkey -in " + certificate +
                                                   " | openssl rsa -pubin -RSAPublicKey_out -outform DER 2>/dev/null")
                                        .output);
    // By its bare thumbprint, since the certificate's distrust would be its key's as well.
    WriteReputations(live_ / kReputations, 1,
                     "untrusted " + test::ToHex(sha1) +
                         " end=1970-01-01T00:00:00Z ttl=60 flags=2\nexplicit key:" + certificate);
    ASSERT_EQ(Create(live_ / kReputations, ""), vyr::sOK);
    EXPECT_TRUE(Parents(root_.der).empty());

    const auto store = GetStores().reputations;
    // One variable serves all the calls. The comparison after the three failing ones shows that
    // they left the result of the first untouched.
    LocalCertificateStatus status;
    EXPECT_EQ(store->GetStatus(CertificateThumbprint{HashType::Sha1, sha1}, status), vyr::sOK);
    EXPECT_EQ(store->GetStatus(CertificateThumbprint{HashType::Sha1, kThumbprint}, status), vyr::errNotFound);
    EXPECT_EQ(store->GetStatus(CertificateThumbprint{HashType::Sha256, sha1}, status), vyr::errInvalidArgument);
    // The same key bytes under another first number are not found, so that number is part of what
    // is looked up.
    EXPECT_EQ(store->GetStatus(CertificatePublicKey{3, key}, status), vyr::errNotFound);
    EXPECT_EQ(status, (LocalCertificateStatus{LocalStatus::Untrusted, vyr::datetime::kUnixEpoch, 60, 2}));
    EXPECT_EQ(store->GetStatus(CertificatePublicKey{1, key}, status), vyr::sOK);
    EXPECT_EQ(status, (LocalCertificateStatus{LocalStatus::ExplicitlyTrusted, {}}));
}

TEST_F(DatabaseProviderTest, CreationFailsWithTheFirstFault)
{
    // Used by the last creation of this group, which expects the variable in the path to be
    // expanded.
    setenv("DATABASE_TEST_FOLDER", live_.Path().c_str(), 1);
    EXPECT_EQ(Create("", ""), vyr::errInvalidArgument);
    EXPECT_EQ(Create("", live_ / "missing"), vyr::errFileNotFound);
    // A root database offered as the reputations is refused for its class, although the file
    // itself is sound.
    EXPECT_EQ(Create(live_ / kRoots, ""), vyr::MakeResult(0x8000000F));
    EXPECT_EQ(Create("", live_ / kRoots, live_ / "missing"), vyr::errExceptionHasNoResultCode);
    // The name of an item may not lead out of its storage.
    EXPECT_EQ(Create("../" + kRoots, "", "", host::CreateFolderStorage(live_ / "sub").get()), vyr::errInvalidPathName);
    EXPECT_THROW(host_.Create<vyr::IObject>(kStorageDatabaseProviderClassId), host::Error);
    EXPECT_EQ(Create("", "%DATABASE_TEST_FOLDER%/" + kRoots), vyr::sOK);

    const Stores stores = GetStores();
    // Registering null takes the dispatcher away, so the creation below fails for want of an
    // interface.
    host_.GetLocator().Register<IEvents>(nullptr);
    host_.GetLocator().Register<IEventsSubscription>(nullptr);
    EXPECT_EQ(CreateBoth(), vyr::errInterfaceNotSupported);
    // `Create` has already dropped the provider, but `stores` still holds a store from it, which
    // keeps the module loaded.
    EXPECT_FALSE(host_.CanUnloadModule()) << "a store is still held";
}

TEST_F(DatabaseProviderTest, AnUpdateIsInvisibleUntilHandledAndReplacesOnlyWhatItNames)
{
    ASSERT_EQ(CreateBoth(), vyr::sOK);
    // The first provider's indexes are installed when it closes, and the second one opens them.
    // With no index folder given they lie beside the databases, which makes four files.
    ASSERT_EQ(CreateBoth(), vyr::sOK);
    const std::vector<std::string> firstFiles = test::ListFolder(live_.Path());
    ASSERT_EQ(firstFiles.size(), 4U);
    IUpdateDelegate& delegate = *As<IUpdateDelegate>();
    Stores before = GetStores();
    WriteReputations(live_ / kReputations, 0, "untrusted " + test::ToHex(kThumbprint));

    // Handling and rolling back both need a verified update waiting.
    EXPECT_EQ(delegate.HandleUpdate(), vyr::errInvalidState);
    EXPECT_EQ(delegate.RollbackUpdate(), vyr::errInvalidState);
    // A category in other letter case, or a path that isn't the provider's file, is accepted and
    // handled without effect.
    for (const auto& [category, name] : {std::pair{u"cdb2", u"certdb_v2.dat"}, {u"CDB2", u"x/certdb_v2.dat"}})
    {
        EXPECT_EQ(Verify(category, name), vyr::sOK);
        EXPECT_EQ(delegate.HandleUpdate(), vyr::sOK);
    }
    EXPECT_EQ(Verify(u"CDB2", u"certdb_v2.dat"), vyr::sOK);
    EXPECT_EQ(delegate.RollbackUpdate(), vyr::sOK);
    // Rolling back removes whatever verification had prepared.
    EXPECT_EQ(test::ListFolder(live_.Path()), firstFiles);

    EXPECT_EQ(Verify(u"CDB2", u"certdb_v2.dat"), vyr::sOK);
    // A second verification is refused while one is waiting, and the waiting one is still handled
    // below.
    EXPECT_EQ(Verify(u"CDB2", u"rootcertdb.dat"), vyr::errInvalidState);
    EXPECT_EQ(GetStores().reputations, before.reputations);
    // The new store must already be in place when the subscriber is told. The version is 0, lower
    // than the one in use, and is accepted all the same.
    subscriber_->reaction = [&] { EXPECT_EQ(GetStores().Status(), LocalStatus::Untrusted); };
    EXPECT_EQ(delegate.HandleUpdate(), vyr::sOK);
    EXPECT_EQ(subscriber_->TakeEvents(), "reputations=0;");
    EXPECT_EQ(GetStores().roots, before.roots);

    // The retired store answers its holder, and takes its index with it; the shared one keeps its own.
    EXPECT_EQ(before.Status(), LocalStatus::Trusted);
    const auto remaining = [&] {
        return std::count_if(firstFiles.begin(), firstFiles.end(),
                             [](auto& path) { return std::filesystem::exists(path); });
    };
    EXPECT_EQ(remaining(), 4);
    before = {};
    EXPECT_EQ(remaining(), 3);
    provider_.reset();
    EXPECT_EQ(remaining(), 3);
    // The three that are left of the first four files, plus the index of the new reputations.
    EXPECT_EQ(test::ListFolder(live_.Path()).size(), 4U);
}

/// The parameter tells whether the databases are items of a storage.
class DatabaseUpdaterTest : public DatabaseProviderTest, public testing::WithParamInterface<bool>
{
protected:
    DatabaseUpdaterTest()
    {
        // The new roots add a second certificate and the new reputations turn "trusted" into
        // "explicit", so a test can tell from either store which version is in use.
        WriteRoots(scratch_ / kRoots, 7, {root_.der, newRoot_.der});
        WriteReputations(scratch_ / kReputations, 8, "explicit " + test::ToHex(kThumbprint));
    }

    // Both kinds keep their indexes in `scratch_`, so `live_` holds nothing but the two databases
    // and a leftover from an update would be easy to see.
    vyr::result_t Start()
    {
        if (!GetParam())
            return Create(live_ / kReputations, live_ / kRoots, scratch_.Path());
        return Create(kReputations, kRoots, scratch_.Path(), host::CreateFolderStorage(live_.Path()).get());
    }

    template <class Delegate>
    std::vector<Delegate*> Delegates(Refuser* refuser) const
    {
        // The provider stands before the refuser, so in this order it has already verified its
        // files when the refusal comes and has to undo that.
        std::vector<Delegate*> delegates = {As<Delegate>()};
        if (refuser)
            delegates.push_back(refuser);
        return delegates;
    }

    vyr::result_t Update(const std::string& newRoots, Refuser* refuser = nullptr) const
    {
        const std::vector<host::Delivery> files = {
            {kRoots, scratch_ / newRoots}, {kReputations, scratch_ / kReputations}, {"other", scratch_ / "list"}};
        if (GetParam())
            return host::UpdateStorage(Delegates<IStorageUpdateDelegate>(refuser), live_.Path(), files);
        return host::UpdateFiles(Delegates<IUpdateDelegate>(refuser), kUpdateCategoryName, live_.Path(), files);
    }
};

TEST_P(DatabaseUpdaterTest, ARefusedUpdateChangesNothingAndAnAcceptedOneLasts)
{
    // Only the last byte of the data differs; the header is intact, so the fault shows only when
    // the data itself is checked.
    Bytes damaged = test::ReadFile(scratch_ / kRoots);
    damaged.back() ^= 1;
    test::WriteFile(scratch_ / "damaged", damaged);

    ASSERT_EQ(Start(), vyr::sOK);
    EXPECT_EQ(Update("missing"), vyr::errFileNotFound);
    EXPECT_EQ(Update("damaged"), vyr::errInvalidSignature);
    EXPECT_EQ(Update(kRoots, vyr::MakeObject<Refuser>().get()), vyr::errProhibited);
    EXPECT_EQ(test::ListFolder(live_.Path()).size(), 2U);
    EXPECT_EQ(GetStores().Status(), LocalStatus::Trusted);
    // Opening again shows that the files on disk, and not just the stores in memory, are still the
    // old ones.
    ASSERT_EQ(Start(), vyr::sOK);
    EXPECT_EQ(GetStores().Status(), LocalStatus::Trusted);
    EXPECT_TRUE(Parents(newRoot_.der).empty());

    // The index of the database in use is installed now. A delivery with its header but other data is still checked.
    damaged = test::ReadFile(live_ / kRoots);
    damaged.back() ^= 1;
    test::WriteFile(scratch_ / "damaged", damaged);
    EXPECT_EQ(Update("damaged"), vyr::errInvalidSignature);
    EXPECT_TRUE(Parents(newRoot_.der).empty());

    EXPECT_EQ(Update(kRoots), vyr::sOK);
    // Nothing was taken from the subscriber before, so this also shows that the failed updates
    // sent no events. Reputations are announced first, though the roots come first in the
    // delivery.
    EXPECT_EQ(subscriber_->TakeEvents(), "reputations=8;roots=7;");
    EXPECT_EQ(Parents(newRoot_.der), std::vector<Bytes>{newRoot_.der});
    ASSERT_EQ(Start(), vyr::sOK);
    EXPECT_EQ(GetStores().Status(), LocalStatus::ExplicitlyTrusted);
}

TEST_P(DatabaseUpdaterTest, ReadersKeepAnsweringThroughUpdatesAndRollbacks)
{
    ASSERT_EQ(Start(), vyr::sOK);
    // A `jthread` asks its thread to stop and joins it on destruction, so the readers end with
    // this test's body, before the fixture they use.
    std::vector<std::jthread> readers;
    for (int count = 0; count < 3; ++count)
    {
        readers.emplace_back([&](const std::stop_token& stop) {
            do
            {
                ASSERT_EQ(Parents(root_.der), std::vector<Bytes>{root_.der});
                // The status may be that of the old or the new database, but the entry has to be
                // there throughout. The `do` loop makes each reader ask at least once.
                ASSERT_NE(GetStores().Status(), LocalStatus::Untrusted);
            } while (!stop.stop_requested());
        });
    }

    const auto refuser = vyr::MakeObject<Refuser>();
    for (int round = 0; round < 10; ++round)
    {
        // Each round rolls one update back and then completes one. From the second round on, the
        // delivered databases are the same as those in use.
        EXPECT_EQ(Update(kRoots, refuser.get()), vyr::errProhibited);
        EXPECT_EQ(Update(kRoots), vyr::sOK);
    }
}

INSTANTIATE_TEST_SUITE_P(FilesAndStorage, DatabaseUpdaterTest, testing::Bool());

} // namespace
} // namespace crypto::cdb2
