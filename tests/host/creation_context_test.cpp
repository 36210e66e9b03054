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

#include <array>
#include <atomic>
#include <cstring>
#include <map>

namespace host {
namespace {

using namespace crypto;

/// Answers from the locator that it was given.
class Provider : public vyr::Implements<vyr::IObjectProvider>
{
public:
    explicit Provider(vyr::IServiceLocator& locator) : locator_(locator) {}

    void* GetInterface(vyr::iid_t iid, std::uint32_t serviceKey) override
    {
        ++asked_;
        void* service = nullptr;
        return vyr::SUCCEEDED(locator_.GetInterface(iid, serviceKey, &service)) ? service : nullptr;
    }

    std::size_t Asked() const { return asked_; }

private:
    vyr::IServiceLocator& locator_;
    std::atomic<std::size_t> asked_ = 0;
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
    }

    /// Every word that the module does not read points to the host's own data, which would crash the module if it
    /// took them for objects.
    Words Fill(vyr::IServiceLocator* locator, void* settings, vyr::IObjectProvider* provider)
    {
        Words words{};
        words.fill(hostData_);
        words[0] = locator;
        words[1] = settings;
        words[5] = static_cast<storage::IDataStorage*>(storage_.get());
        words[6] = provider;
        return words;
    }

    static constexpr std::uint8_t kHostByte = 0xA5;
    test::TempFolder folder_;
    std::string rootDatabase_;
    const Host host_;
    vyr::intrusive_ptr<storage::IDataStorage> storage_;
    alignas(void*) std::uint8_t hostData_[64] = {};
};

TEST_F(WordByWordHost, CreatesEveryClassOfTheTableWithOrWithoutAnObjectProvider)
{
    os::Library module;
    ASSERT_EQ(module.Load(DefaultModulePath()), os::Error::None);
    auto* const create = reinterpret_cast<vyr::CreateObjectFunction*>(module.Find(vyr::kCreateObjectExport));
    ASSERT_NE(create, nullptr);
    const auto provider = vyr::MakeObject<Provider>(host_.GetLocator());

    for (const bool provided : {false, true})
    {
        for (const vyr::clsid_t classId :
             {0xF9B683EFu, 0x5F99FEDAu, 0xA46C71EDu, 0x4945314Fu, 0x191D3224u, 0x961D8C2Bu, 0x9B03D2FDu,
              0x070F1A80u, 0xBE1E1DF6u, 0x3A94E618u, 0x9D675D91u, 0x6FA1CE12u, 0xF0C40A35u, 0xB072FCF6u,
              0x314B9BD4u, 0xD9AC82BEu, 0xD01B8353u, 0xC04DBBD1u, 0x50770CC4u, 0x43E0CB84u, 0x83155DC8u})
        {
            SCOPED_TRACE(testing::Message() << std::hex << classId << (provided ? " with the provider" : ""));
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
            const Words words = Fill(&host_.GetLocator(), found != settings.end() ? found->second : nullptr,
                                     provided ? provider.get() : nullptr);

            const std::size_t askedBefore = provider->Asked();
            vyr::IObject* object = nullptr;
            ASSERT_EQ(create(classId, reinterpret_cast<const vyr::CreationContext*>(words.data()), &object), vyr::sOK);
            EXPECT_EQ(object->Release(), 0u);
            if (!provided)
            {
                EXPECT_EQ(provider->Asked(), askedBefore);
            }
        }
    }
    EXPECT_GT(provider->Asked(), 0u);
}

} // namespace
} // namespace host
