/*
 * Drives the catalogue verifier, which hashes files and looks the hashes up in catalogues, against
 * a table of system functions whose entries a test can replace. A search registered with the host
 * takes the place of the system's, and the provider is made again after such a registration. The
 * last group of tests skips the provider and builds the search facade on its own warm-up site,
 * where an event holds the background routine back, so that the order of warm-up and search is
 * fixed.
 */
#include "provider_test_base.h"

#include "winapi/system_catalog_search_facade.h"

#include <os/sync.h>
#include <os/thread.h>
#include <support/bytes.h>
#include <vyr/text/encoding.h>

#include <future>

namespace crypto::crypto_provider::winapi {
namespace {

using hash::HashClassId;
using Hashes = vyr::vector_t<vyr::Bytes>;
using Paths = vyr::vector_t<vyr::u16string_t>;

std::string Fixture(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/file_signature_verifier/signatures/fixtures/" + name);
}

class HostSearch : public vyr::Implements<ISystemCatalogSearch>
{
public:
    vyr::result_t IsSupported(bool* answer) override
    {
        *answer = supported;
        return vyr::sOK;
    }

    // The path tells which digest type the verifier asked for. SearchHash is given no type, so a
    // 20-byte hash must have been recognised as SHA-1 for "sha1.cat" to appear.
    vyr::result_t SearchCatalog(HashType type, vyr::ByteRange, Paths* catalogues) override
    {
        catalogues->push_back(type == HashType::Sha1 ? u"sha1.cat" : u"other.cat");
        return vyr::sOK;
    }

    bool supported = true;
};

class Catalogues : public ProviderTestBase
{
protected:
    Ptr<ICatalogueVerifier> Verifier()
    {
        Ptr<ICatalogueVerifier> verifier;
        EXPECT_EQ(provider_->GetCatalogueVerifier(verifier.put()), vyr::sOK);
        return verifier;
    }

    Hashes HashesOf(const std::string& name)
    {
        Hashes hashes;
        EXPECT_EQ(Verifier()->CalculateFileHashes({vyr::text::ToUtf16(Fixture(name))}, &hashes), vyr::sOK);
        return hashes;
    }

    vyr::vector_t<HashClassId> RequiredHashes()
    {
        vyr::vector_t<HashClassId> ids;
        EXPECT_EQ(Verifier()->GetRequiredHashTypes(&ids), vyr::sOK);
        return ids;
    }

    const test::Bytes anyHash_ = test::Bytes(20, 1);
    Paths paths_;
};

TEST_F(Catalogues, AListedHashGivesThePathOfTheFirstCatalogue)
{
    trust_.SetCatalogs({Fixture("trusted.cat"), Fixture("stranger.cat")});
    EXPECT_TRUE(RequiredHashes() == (vyr::vector_t<HashClassId>{HashClassId::Sha1, HashClassId::Sha256}));

    const Hashes listed = HashesOf("listed.txt");
    ASSERT_EQ(listed.size(), 2U);
    for (const vyr::Bytes& hash : listed)
    {
        EXPECT_EQ(Verifier()->SearchHash(hash, &paths_), vyr::sOK);
        // The same list serves both rounds, so a single path in the second one shows that a search
        // replaces earlier results.
        EXPECT_TRUE(paths_ == Paths{vyr::text::ToUtf16(Fixture("trusted.cat"))});
    }
    EXPECT_EQ(Verifier()->SearchHash(HashesOf("intruder.txt").back(), &paths_), vyr::sFalse);
    EXPECT_EQ(Verifier()->SearchHash(test::Bytes(16), &paths_), vyr::errNotSupported);
}

// Each digest costs a read of the whole file, and one that no catalogue lists would find nothing; a host's own search
// may list any.
TEST_F(Catalogues, TakesOnlyTheDigestsThatTheSystemsCataloguesList)
{
    using enum HashClassId;
    EXPECT_TRUE(RequiredHashes().empty());
    EXPECT_TRUE(HashesOf("listed.txt").empty());

    trust_.SetCatalogs({Fixture("trusted.cat")});
    const Hashes both = HashesOf("listed.txt");
    ASSERT_EQ(both.size(), 2U);
    // This catalogue leads to SHA-256 alone. Hashes come in the order SHA-1, SHA-256, hence the
    // comparison with the last one.
    trust_.SetCatalogs({test::SourcePath("examples/signed.cat")});
    EXPECT_TRUE(RequiredHashes() == vyr::vector_t<HashClassId>{Sha256});
    EXPECT_TRUE(HashesOf("listed.txt") == Hashes{both.back()});

    // With no system catalogue left, both digest types can only be due to the host's search.
    trust_.SetCatalogs({});
    host_.Register<ISystemCatalogSearch>(vyr::MakeObject<HostSearch>());
    RemakeProvider();
    EXPECT_TRUE(RequiredHashes() == (vyr::vector_t<HashClassId>{Sha1, Sha256}));
    EXPECT_TRUE(HashesOf("listed.txt") == both);
}

TEST_F(Catalogues, AnOpenFileIsHashedFromItsStartAndStaysOpen)
{
    trust_.SetCatalogs({Fixture("trusted.cat")});
    const VerifiedFile file{u"/absent"};
    Hashes hashes;
    EXPECT_EQ(Verifier()->CalculateFileHashes(file, &hashes), vyr::errFileNotFound);

    uint64_t position = 0;
    ASSERT_EQ(file.handle.Open(Fixture("listed.txt")), os::Error::None);
    // A hash taken from the current position would now cover no bytes. The path is still one that
    // does not exist, so success also shows that the open handle takes precedence.
    file.handle.Seek(os::Origin::End, 0, position);
    EXPECT_EQ(Verifier()->CalculateFileHashes(file, &hashes), vyr::sOK);
    EXPECT_TRUE(hashes == HashesOf("listed.txt"));
    EXPECT_TRUE(file.handle.IsOpen());
}

TEST_F(Catalogues, AnOlderSystemGivesTheOneDigestThatItChooses)
{
    trust_.SetCatalogs({Fixture("trusted.cat")});
    const vyr::Bytes sha1 = HashesOf("listed.txt").front();
    trust_.SetCatalogs({});
    // Without this entry the verifier falls back to a call that takes no digest type. It gives one
    // hash even though no catalogue is set.
    functions_.CryptCATAdminAcquireContext2 = nullptr;
    RemakeProvider();
    EXPECT_TRUE(HashesOf("listed.txt") == Hashes{sha1});
    EXPECT_TRUE(RequiredHashes() == vyr::vector_t<HashClassId>{HashClassId::Sha1});
    EXPECT_EQ(Verifier()->SearchHash(sha1, &paths_), vyr::sFalse);

    // Reports a length of 32 and, as that is not zero, success. The length alone makes the
    // verifier name SHA-256 afterwards; the hash itself is not looked at.
    functions_.CryptCATAdminCalcHashFromFileHandle = [](auto, uint32_t* size, auto, auto) { return (*size = 32) != 0; };
    HashesOf("listed.txt");
    EXPECT_TRUE(RequiredHashes() == vyr::vector_t<HashClassId>{HashClassId::Sha256});
}

TEST_F(Catalogues, ASearchTriesOnceMoreWhenTheServiceIsUnavailable)
{
    // Static because the functions below capture nothing. Reading past the script throws, and the
    // check for an empty script catches a missing read, so the number of attempts is exact.
    static std::vector<uint32_t> errors;
    functions_.CryptCATAdminEnumCatalogFromHash = [](auto...) -> sys::Catalog* { return nullptr; };
    functions_.SystemTrustGetLastError = [] {
        const uint32_t error = errors.at(0);
        errors.erase(errors.begin());
        return error;
    };

    // Only an unavailable server earns a second attempt, and never a third. An error number of 0
    // after a null result counts as a failure, not as "no catalogue found".
    const std::pair<std::vector<uint32_t>, vyr::result_t> cases[] = {
        {{sys::kErrorServerUnavailable, sys::kErrorNotFound}, vyr::sFalse},
        {{sys::kErrorServerUnavailable, sys::kErrorServerUnavailable}, ProviderResult::CatalogSearchFailed},
        {{sys::kErrorAccessDenied}, ProviderResult::CatalogSearchFailed},
        {{0}, ProviderResult::CatalogSearchFailed},
    };
    for (const auto& [script, result] : cases)
    {
        errors = script;
        EXPECT_EQ(Verifier()->SearchHash(anyHash_, &paths_), result);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(Catalogues, TheHostsSearchReplacesTheSystems)
{
    const auto search = vyr::MakeObject<HostSearch>();
    host_.Register<ISystemCatalogSearch>(search);
    RemakeProvider();
    EXPECT_EQ(Verifier()->SearchHash(anyHash_, &paths_), vyr::sOK);
    EXPECT_TRUE(paths_ == Paths{u"sha1.cat"});

    // A host search that declines leaves no verifier at all; the system's search is not used in
    // its place.
    search->supported = false;
    RemakeProvider();
    Ptr<ICatalogueVerifier> none;
    EXPECT_EQ(provider_->GetCatalogueVerifier(none.put()), vyr::errNotSupported);
}

class Warmup : public Catalogues
{
protected:
    Warmup()
    {
        // Holds the warm-up thread until a test sets the event, then does the real work. The count
        // shows how often a warm-up was started on this site.
        site_.routine = [this](std::atomic<WarmupStatus>& status) {
            ++runs_;
            unblock_.Wait();
            WarmupThreadProc(status);
        };
    }

    Ptr<ISystemCatalogSearch> MakeFacade()
    {
        return vyr::MakeObject<SystemCatalogSearchFacadeImpl>(host_.Locator(), site_);
    }
    vyr::result_t Search(const Ptr<ISystemCatalogSearch>& search)
    {
        return search->SearchCatalog(HashType::Sha1, anyHash_, &paths_);
    }

    // Waits for a trace that proves the other side has reached the wanted point, and only then
    // lets the warm-up go on.
    void UnblockOnceTraced(const char* text)
    {
        while (!host_.Traced(text))
            os::Sleep(1);
        unblock_.Set();
    }

    WarmupSite site_;
    // Stays set once set, so later waits pass at once and a test can ask afterwards whether it was
    // released.
    os::Event unblock_{/*autoReset=*/false};
    std::atomic<int> runs_ = 0;
};

TEST_F(Warmup, RunsOnceAndSearchesWaitForIt)
{
    site_.searchLimitMs = UINT32_MAX;
    const Ptr<ISystemCatalogSearch> first = MakeFacade();
    const Ptr<ISystemCatalogSearch> second = MakeFacade();
    const auto releaser = std::async(std::launch::async, [&] { UnblockOnceTraced("Waiting for warm-up completion"); });

    EXPECT_EQ(Search(second), vyr::sFalse);
    EXPECT_EQ(site_.status, WarmupStatus::Done);
    EXPECT_EQ(Search(MakeFacade()), vyr::sFalse);
    EXPECT_EQ(runs_, 1);
    EXPECT_EQ(WarmupThreadProc(site_.status), WarmupExit::AlreadyClaimed);
}

TEST_F(Warmup, ThatIsOverdueFailsSearchesAndIsStillJoined)
{
    // With no time allowed, the search gives up while the routine is still held at the event.
    site_.searchLimitMs = site_.exitLimitMs = 0;
    Ptr<ISystemCatalogSearch> facade = MakeFacade();
    EXPECT_EQ(Search(facade), ProviderResult::CatalogSearchFailed);

    const auto releaser = std::async(std::launch::async, [&] { UnblockOnceTraced("overdue"); });
    // Dropping the facade has to wait for the thread: the event must be set and the status Done by
    // the time this returns.
    facade.reset();
    EXPECT_TRUE(unblock_.WaitFor(0));
    EXPECT_EQ(site_.status, WarmupStatus::Done);
    EXPECT_EQ(Search(MakeFacade()), vyr::sFalse);
}

TEST_F(Warmup, ThatFailedLetsSearchesThrough)
{
    // A failed warm-up does not fail the search, which runs and simply finds nothing.
    site_.routine = [](std::atomic<WarmupStatus>& status) { status = WarmupStatus::Failed; };
    EXPECT_EQ(Search(MakeFacade()), vyr::sFalse);
}

} // namespace
} // namespace crypto::crypto_provider::winapi
