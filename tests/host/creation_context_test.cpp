#include <crypto/cdb2/database_provider.h>
#include <crypto/cdb2/events.h>
#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <crypto/chain_verifier/http_cache.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <crypto/signature_checking/events.h>
#include <crypto/signature_checking/settings.h>
#include <crypto/signature_checking/signature_provider_factory.h>
#include <gtest/gtest.h>
#include <host/certificate_databases.h>
#include <host/chain_verifier.h>
#include <host/data_storage.h>
#include <host/qel_roots.h>
#include <host/qel_service.h>
#include <host/settings_store.h>
#include <os/module.h>
#include <support/command.h>
#include <support/files.h>
#include <vyr/text/encoding.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace host {
namespace {

using namespace crypto;

/// Keeps the interface ids that it was asked for.
class Recorder
{
public:
    void Record(vyr::iid_t iid)
    {
        const std::lock_guard guard(lock_);
        asked_.push_back(iid);
    }

    /// What was asked since the last call.
    std::vector<vyr::iid_t> Take()
    {
        const std::lock_guard guard(lock_);
        return std::exchange(asked_, {});
    }

private:
    std::mutex lock_;
    std::vector<vyr::iid_t> asked_;
};

/// Answers from the locator that it was given, or with null when it has none.
class Provider : public vyr::Implements<vyr::IObjectProvider>, public Recorder
{
public:
    explicit Provider(vyr::IServiceLocator* locator) : locator_(locator) {}

    void* GetInterface(vyr::iid_t iid, std::uint32_t serviceKey) override
    {
        Record(iid);
        void* service = nullptr;
        return locator_ && vyr::SUCCEEDED(locator_->GetInterface(iid, serviceKey, &service)) ? service : nullptr;
    }

private:
    vyr::IServiceLocator* const locator_;
};

class RecordingLocator : public vyr::Implements<vyr::IServiceLocator>, public Recorder
{
public:
    explicit RecordingLocator(vyr::IServiceLocator& locator) : locator_(locator) {}

    vyr::result_t GetInterface(vyr::iid_t iid, std::uint32_t serviceKey, void** out) override
    {
        Record(iid);
        return locator_.GetInterface(iid, serviceKey, out);
    }

private:
    vyr::IServiceLocator& locator_;
};

/// A host whose creation context is a record of words that it fills one by one, as a host written in another language
/// would, with its own data in the words that the module does not read.
class WordByWordHost : public testing::Test
{
protected:
    static constexpr std::size_t kWords = 8;
    using Words = std::array<void*, kWords>;

    void SetUp() override
    {
        const std::string qelFixtures = test::SourcePath("tests/component/crypto/qel/fixtures/");
        test::WriteFile(folder_ / "qelcrl.rdb", test::ReadFile(qelFixtures + "nothing-revoked.rdb"));
        storage_ = CreateFolderStorage(folder_.Path());

        rootDatabase_ = folder_ / "rootcertdb.dat";
        ASSERT_EQ(test::RunShell(test::SourcePath("scripts/make-database") + " --version 1 roots '" + rootDatabase_ +
                                 "' " + test::SourcePath("examples/root.pem"))
                      .status,
                  0);

        // Some classes need the module's own objects, which come first, as they do in a host.
        const auto roots = vyr::MakeObject<QelRoots>();
        roots->AddTrustedRoots(0, {qelFixtures + "pki/root.der"});
        RegisterQelService(host_, roots);
        RegisterChainServices(host_, {});
        RegisterCertificateDatabases(host_, {.rootDatabase = rootDatabase_, .indexFolder = folder_.Path()});
        ServiceLocator& locator = host_.GetLocator();
        locator.Register<vyr::IMetaInfoProvider>(CreateMetaInfoProvider());
        const auto events =
            host_.Create<signature_checking::ISignatureCheckingEvents>(signature_checking::kEventsDispatcherClassId);
        locator.Register<signature_checking::ISignatureCheckingEvents>(events);
        std::memset(hostData_, kHostByte, sizeof(hostData_));
        ASSERT_EQ(module_.Load(DefaultModulePath()), os::Error::None);
        create_ = reinterpret_cast<vyr::CreateObjectFunction*>(module_.Find(vyr::kCreateObjectExport));
        ASSERT_NE(create_, nullptr);
    }

    /// Creates the class from a record whose words the module does not read point to the host's own data, which would
    /// crash the module if it took them for objects, and releases it.
    vyr::result_t CreateAndRelease(vyr::clsid_t classId, vyr::IServiceLocator* locator, vyr::IObjectProvider* provider)
    {
        // The providers take their settings over, so each creation has its own.
        const vyr::u16string_t indexes = vyr::text::ToUtf16(folder_.Path());
        cdb2::DatabaseProviderSettings files{.rootCertDbPath = vyr::text::ToUtf16(rootDatabase_),
                                             .dbIndexDir = indexes};
        cdb2::DatabaseProviderSettings items{.rootCertDbPath = u"rootcertdb.dat", .dbIndexDir = indexes};
        chain_verifier::CertificateChainVerifierSettings chain;
        chain_verifier::HttpCacheSettings cache;
        crypto_provider::CertificateStoreSettings store;
        crypto_provider::CrlRetrievalSettings retrieval;
        filesystem_services::authenticode::CatalogueCacheSettings catalogues;
        signature_checking::SignatureCheckingSettings checking;
        const std::map<vyr::clsid_t, void*> settings = {
            {cdb2::kFilesystemDatabaseProviderClassId, &files},
            {cdb2::kStorageDatabaseProviderClassId, &items},
            {chain_verifier::kCertificateChainVerifierClassId, &chain},
            {chain_verifier::kHttpCacheClassId, &cache},
            {crypto_provider::kCertificateStoreClassId, &store},
            {crypto_provider::kCrlRetrievalSettingsClassId, &retrieval},
            {filesystem_services::authenticode::kCatalogueCacheClassId, &catalogues},
            {signature_checking::kSignatureProviderFactoryClassId, &checking},
        };
        const auto found = settings.find(classId);

        Words words{};
        words.fill(hostData_);
        words[0] = locator;
        words[1] = found != settings.end() ? found->second : nullptr;
        words[5] = static_cast<storage::IDataStorage*>(storage_.get());
        words[6] = provider;
        vyr::IObject* object = nullptr;
        const vyr::result_t result =
            create_(classId, reinterpret_cast<const vyr::CreationContext*>(words.data()), &object);
        if (vyr::SUCCEEDED(result))
            EXPECT_EQ(object->Release(), 0u);
        else
            EXPECT_EQ(object, nullptr);
        return result;
    }

    static constexpr std::uint8_t kHostByte = 0xA5;
    test::TempFolder folder_;
    std::string rootDatabase_;
    const Host host_;
    vyr::intrusive_ptr<storage::IDataStorage> storage_;
    alignas(void*) std::uint8_t hostData_[64] = {};
    os::Library module_;
    vyr::CreateObjectFunction* create_ = nullptr;
};

constexpr vyr::clsid_t kClassTable[] = {
    0xF9B683EF, 0x5F99FEDA, 0xA46C71ED, 0x4945314F, 0x191D3224, 0x961D8C2B, 0x9B03D2FD,
    0x070F1A80, 0xBE1E1DF6, 0x3A94E618, 0x9D675D91, 0x6FA1CE12, 0xF0C40A35, 0xB072FCF6,
    0x314B9BD4, 0xD9AC82BE, 0xD01B8353, 0xC04DBBD1, 0x50770CC4, 0x43E0CB84, 0x83155DC8,
};

TEST_F(WordByWordHost, CreatesEveryClassOfTheTableFromItsLocatorWithoutAnObjectProvider)
{
    for (const vyr::clsid_t classId : kClassTable)
    {
        SCOPED_TRACE(testing::Message() << std::hex << classId);
        EXPECT_EQ(CreateAndRelease(classId, &host_.GetLocator(), nullptr), vyr::sOK);
    }
}

constexpr vyr::iid_t kTracer = 0x6EF3329B;
constexpr vyr::iid_t kTimeProvider = 0x24AFEBB1;
constexpr vyr::iid_t kRootsProviders[] = {0x915313E9, 0x25F2EE25};

/// What a class takes at its creation: the services asked of the object provider when there is one, and whether it
/// also asks the host's locator, through an object of its own that is built over it.
const struct
{
    vyr::clsid_t classId;
    std::vector<vyr::iid_t> provided;
    bool asksTheLocator;
} kTakenAtCreation[] = {
    {0xF9B683EF, {kTracer, 0x6DD4BCBB, 0xA969C499}, false},
    {0x5F99FEDA, {kTracer, 0x6DD4BCBB, 0xA969C499}, false},
    {0xA46C71ED, {kTracer}, false},
    // The four services from the last constructor parameter to the first; the crypto provider's tracer comes from the
    // locator.
    {0x4945314F, {kTracer, 0xABA741BB, 0xFB248FA5, 0xBA65B23D, 0x87C5C9B8, kTimeProvider}, true},
    {0x191D3224, {kTracer, 0xABA741BB, 0x498B121B, kTimeProvider}, true},
    {0x961D8C2B, {kTracer, kTimeProvider, 0xC0BE1BD0}, false},
    {0x9B03D2FD, {kTracer}, false},
    {0x070F1A80, {kTracer}, false},
    // The time provider takes nothing.
    {0xBE1E1DF6, {}, false},
    // Once for its own tracer and once for the tracer of the XML libraries.
    {0x3A94E618, {kTracer, kTracer}, false},
    {0x9D675D91, {kTracer, kTimeProvider}, true},
    // Its caching locator asks the host's.
    {0x6FA1CE12, {kTracer}, true},
    {0xF0C40A35, {kTracer}, false},
    {0xB072FCF6, {kTracer, kRootsProviders[0], kRootsProviders[1]}, false},
    {0x314B9BD4, {kTracer, kRootsProviders[0], kRootsProviders[1]}, false},
    {0xD9AC82BE, {kTracer}, false},
    {0xD01B8353, {kTracer}, false},
    // The generator asks the locator alone for its tracer.
    {0xC04DBBD1, {}, true},
    {0x50770CC4, {kTracer, 0x3E044359}, false},
    {0x43E0CB84, {kTracer, 0x9CCA5603, 0xFE7DA4E6}, false},
    // Its shared objects have a caching locator over the host's.
    {0x83155DC8, {kTracer, 0x6F4A5E07, kTimeProvider}, true},
};

TEST_F(WordByWordHost, TheObjectProviderAloneIsAskedForWhatAClassTakesAtItsCreation)
{
    const auto provider = vyr::MakeObject<Provider>(&host_.GetLocator());
    const auto locator = vyr::MakeObject<RecordingLocator>(host_.GetLocator());
    ASSERT_EQ(std::size(kTakenAtCreation), std::size(kClassTable));
    for (const auto& [classId, provided, asksTheLocator] : kTakenAtCreation)
    {
        SCOPED_TRACE(testing::Message() << std::hex << classId);
        EXPECT_EQ(CreateAndRelease(classId, locator.get(), provider.get()), vyr::sOK);
        EXPECT_EQ(provider->Take(), provided);
        EXPECT_EQ(!locator->Take().empty(), asksTheLocator);
    }
}

TEST_F(WordByWordHost, AServiceThatTheObjectProviderDoesNotHaveFailsTheCreationOfAClassThatNeedsIt)
{
    // It answers null to everything, where the host's locator has all.
    const auto provider = vyr::MakeObject<Provider>(nullptr);
    for (const auto& [classId, provided, asksTheLocator] : kTakenAtCreation)
    {
        SCOPED_TRACE(testing::Message() << std::hex << classId);
        const bool needsAService =
            std::any_of(provided.begin(), provided.end(), [](vyr::iid_t iid) { return iid != kTracer; });
        EXPECT_EQ(CreateAndRelease(classId, &host_.GetLocator(), provider.get()),
                  needsAService ? vyr::errInterfaceNotSupported : vyr::sOK);
    }
}

} // namespace
} // namespace host
