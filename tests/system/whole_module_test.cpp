// The module as a whole: every class in one host, and every road under a host that fails.
#include "roads.h"

#include <crypto/cdb2/database_provider.h>
#include <crypto/chain_verifier/certificate_chain_verifier_with_qel.h>
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <crypto/hash/hash_calculator.h>
#include <crypto/pwdlib/password_evaluator.h>
#include <crypto/pwdlib/password_generator.h>
#include <crypto/qel/hasher.h>
#include <crypto/signature_checking/settings.h>
#include <gtest/gtest.h>
#include <host/data_storage.h>
#include <host/settings_store.h>
#include <host/streams.h>
#include <support/command.h>
#include <support/forwarding_stream.h>
#include <support/verifier_harness.h>
#include <vyr/text/encoding.h>

#include <atomic>

namespace test {
namespace {

/// The test's time, and a revocation check that no load makes the module give up.
void PrepareHost(host::Host& host)
{
    host.GetClock().Set(host::ParseTime(kTestTime).value());
    WaitForRevocationChecksAsLongAsAllowed(host);
}

TEST(WholeModule, CreatesEveryClassInOneHostAndThenUnloads)
{
    using namespace crypto;
    const TempFolder folder;
    ASSERT_EQ(
        RunShell(SourcePath("scripts/make-database") + " roots " + folder / "roots" + " " + Pki("root.pem")).status, 0);
    {
        host::Host host;
        PrepareHost(host);
        // The roads create eleven of the classes, and leave in the locator what the other ten need.
        for (const Road& road : AllRoads())
            EXPECT_TRUE(road.run(host, host::OpenFile)) << road.name;

        host.GetLocator().Register<vyr::IMetaInfoProvider>(host::CreateMetaInfoProvider());
        std::vector<vyr::intrusive_ptr<vyr::IObject>> objects;
        for (const vyr::clsid_t classId :
             {chain_verifier::kCertificateChainVerifierWithQelClassId, crypto_provider::kCrlRetrievalSettingsClassId,
              current_time_provider::kCurrentTimeProviderClassId, hash::kHashCalculatorFactoryClassId,
              qel::kQelHasherFactoryClassId, pwdlib::kPasswordEvaluatorClassId, pwdlib::kPasswordGeneratorClassId,
              signature_checking::kSettingsUpgraderClassId})
            objects.push_back(host.Create<vyr::IObject>(classId));

        filesystem_services::authenticode::CatalogueCacheSettings catalogues;
        catalogues.catalogueRoot = vyr::text::ToUtf16(folder.Path());
        objects.push_back(
            host.Create<vyr::IObject>(filesystem_services::authenticode::kCatalogueCacheClassId, &catalogues));
        // The catalogue cache took its root over, so the index folder is named anew: an empty one would put the indexes
        // in the current folder, which a user who runs the tests may not write.
        cdb2::DatabaseProviderSettings databases{.rootCertDbPath = u"roots",
                                                 .dbIndexDir = vyr::text::ToUtf16(folder.Path())};
        objects.push_back(host.Create<vyr::IObject>(cdb2::kStorageDatabaseProviderClassId, &databases,
                                                    host::CreateFolderStorage(folder.Path()).get()));

        EXPECT_FALSE(host.CanUnloadModule());
        objects.clear();
        host.GetLocator().Clear();
        EXPECT_TRUE(host.CanUnloadModule());
    }
    EXPECT_FALSE(os::IsLibraryLoaded(host::DefaultModulePath()));
}

/// Counts calls, and fails the nth and every later one.
struct Fault
{
    bool Strikes() noexcept { return calls++ >= first; }
    bool Struck() const noexcept { return calls > first; }

    const int first;
    std::atomic<int> calls = 0;
};

struct FailingAllocator : vyr::Implements<vyr::IAllocator>
{
    explicit FailingAllocator(Fault& source) : fault(source) {}
    ~FailingAllocator() { EXPECT_EQ(blocks, 0); }

    void* Alloc(std::size_t size) noexcept override
    {
        return fault.Strikes() ? nullptr : (++blocks, std::malloc(size));
    }
    void* Realloc(void*, std::size_t) noexcept override { return nullptr; }
    void Free(void* block) noexcept override
    {
        --blocks;
        std::free(block);
    }

    Fault& fault;
    std::atomic<int> blocks = 0;
};

struct FailingStream : ForwardingStream
{
    FailingStream(const std::string& path, Fault& source) : ForwardingStream(host::OpenFile(path)), fault(source) {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return fault.Strikes() ? vyr::errMedia : ForwardingStream::Read(buffer, size, count);
    }
    vyr::result_t Seek(vyr::SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        return fault.Strikes() ? vyr::errMedia : ForwardingStream::Seek(origin, offset, position);
    }
    vyr::result_t GetPosition(std::uint64_t* position) override
    {
        return fault.Strikes() ? vyr::errMedia : ForwardingStream::GetPosition(position);
    }
    vyr::result_t GetSize(std::uint64_t* size) override
    {
        return fault.Strikes() ? vyr::errMedia : ForwardingStream::GetSize(size);
    }

    Fault& fault;
};

/// Runs the road with the fault at each call in turn, until it gets through untouched.
void FailEachCall(const Road& road, const std::function<StreamOpener(host::Host&, Fault&)>& plant)
{
    // Keeps the module loaded between the runs.
    const host::Host keeper;
    for (int first = 0;; ++first)
    {
        Fault fault{first};
        host::Host host;
        PrepareHost(host);
        bool trusted = false;
        try
        {
            trusted = road.run(host, plant(host, fault));
        }
        catch (const host::Error& error)
        {
            EXPECT_TRUE(vyr::FAILED(error.Code()));
        }

        host.GetLocator().Clear();
        ASSERT_TRUE(host.CanUnloadModule()) << road.name << ", call " << first;
        ASSERT_EQ(trusted, !fault.Struck()) << road.name << ", call " << first;
        if (trusted)
            return;
    }
}

TEST(WholeModule, TrustsNothingOnceAStreamFails)
{
    for (const Road& road : AllRoads())
    {
        FailEachCall(road, [](host::Host&, Fault& fault) {
            return [&fault](const std::string& path) {
                return vyr::CreateNamedFileIo(vyr::MakeObject<FailingStream>(path, fault), vyr::text::ToUtf16(path));
            };
        });
    }
}

TEST(WholeModule, TrustsNothingOnceTheAllocatorFails)
{
    for (const Road& road : AllRoads())
    {
        FailEachCall(road, [](host::Host& host, Fault& fault) {
            host.GetLocator().Register<vyr::IAllocator>(vyr::MakeObject<FailingAllocator>(fault));
            return host::OpenFile;
        });
    }
}

} // namespace
} // namespace test
