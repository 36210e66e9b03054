#include "provider_test_base.h"

#include "winapi/crypto_provider_impl.h"

#include <crypto_internal/worker_pool.h>
#include <future>
#include <thread>

namespace crypto::crypto_provider::winapi {
namespace {

constexpr vyr::result_t kSkipped = ProviderResult::RevocationCheckSkipped;

class FixedSettings : public vyr::Implements<ICrlRetrievalSettings>
{
public:
    vyr::result_t SetSettings(const CrlRetrievalSettings* settings) override
    {
        settings_ = *settings;
        return vyr::sOK;
    }

    vyr::result_t GetSettings(CrlRetrievalSettings* settings) override
    {
        *settings = settings_;
        return vyr::sOK;
    }

private:
    CrlRetrievalSettings settings_;
};

class Revocation : public ProviderTestBase
{
protected:
    Revocation() { host_.Register<ICrlRetrievalSettings>(settings_); }

    void Use(CrlRetrievalSettings settings) { settings_->SetSettings(&settings); }

    Ptr<ICertificateChain> ChainOf(const char* leaf)
    {
        return Wrap({PkiCertificate(leaf), PkiCertificate("ca"), PkiCertificate("root")});
    }

    vyr::result_t Check(const Ptr<ICertificateChain>& chain, ICertificateStore* store = nullptr)
    {
        return provider_->VerifyChainRevocation(chain.get(), store, {false, Year(2025), Year(2025)}, ChainType::Content,
                                                false, {});
    }

    struct Call
    {
        uint32_t count;
        uint32_t flags;
        uint32_t timeoutMs;

        bool operator==(const Call&) const = default;
    };

    /// The system gives these answers in turn, and then clears every certificate.
    void Script(std::vector<sys::RevocationStatus> answers)
    {
        answers_ = std::move(answers);
        calls_.clear();
        functions_.CertVerifyRevocation = [](uint32_t, uint32_t, uint32_t count, auto, uint32_t flags,
                                             const sys::RevocationParameters* parameters,
                                             sys::RevocationStatus* status) {
            calls_.push_back({count, flags, parameters->urlRetrievalTimeoutMs});
            if (calls_.size() > answers_.size())
                return true;
            *status = answers_[calls_.size() - 1];
            return false;
        };
    }

    static inline std::vector<sys::RevocationStatus> answers_;
    static inline std::vector<Call> calls_;
    Ptr<ICrlRetrievalSettings> settings_ = vyr::MakeObject<FixedSettings>();
};

TEST_F(Revocation, FollowsTheConfiguredLists)
{
    // Long enough for any machine.
    Use({30'000, 0});
    EXPECT_EQ(Check(ChainOf("revoked")), kSkipped);
    EXPECT_EQ(Check(ChainOf("rsa")), vyr::sOK);

    trust_.SetCrls({test::PkiPath("ca.crl")});
    EXPECT_EQ(Check(ChainOf("revoked")), ProviderResult::Revoked);
    EXPECT_EQ(Check(ChainOf("rsa")), vyr::sOK);
    EXPECT_EQ(Check(Wrap({PkiCertificate("revoked")})), vyr::sOK);
    EXPECT_EQ(Check(Wrap({})), vyr::sOK);

    // The list of a top certificate that no store holds still counts.
    EXPECT_EQ(Check(Wrap({PkiCertificate("revoked"), PkiCertificate("ca")}), MakeStore({}).get()),
              ProviderResult::Revoked);
}

TEST_F(Revocation, GoesOnBehindACertificateThatCannotBeChecked)
{
    constexpr uint32_t kOnline = sys::kRevocationAccumulativeTimeout;
    const test::Bytes ca = PkiCertificate("ca");
    const Ptr<ICertificateChain> chain = Wrap({ca, ca, ca, ca});
    Use({20'000, 0});

    Script({{.index = 1, .error = sys::kErrorNoRevocationCheck}});
    EXPECT_EQ(Check(chain), vyr::sOK);
    EXPECT_EQ(calls_, (std::vector<Call>{{3, kOnline, 20'000}, {1, kOnline, 20'000}}));

    Script({{.error = sys::kErrorRevocationOffline}, {.error = sys::kErrorUnexpected}});
    EXPECT_EQ(Check(chain), ProviderResult::Revoked);
    EXPECT_EQ(calls_, (std::vector<Call>{{3, kOnline, 20'000}, {2, kOnline, 5}}));

    // That offline answer starts a period in which only the cache is used.
    Use({20'000, UINT32_MAX});
    Script({});
    EXPECT_EQ(Check(chain), vyr::sOK);
    EXPECT_EQ(calls_, (std::vector<Call>{{3, sys::kRevocationCacheOnly, 0}}));

    for (const uint32_t timeoutMs : {0U, 5U})
    {
        Use({UINT32_MAX, 0});
        Script({});
        chain->SetTrustFlag(timeoutMs != 0);
        EXPECT_EQ(Check(chain), vyr::sOK);
        EXPECT_EQ(calls_, (std::vector<Call>{{3, kOnline, timeoutMs}}));
    }
}

TEST_F(Revocation, AnUnverifiedListLeavesTheChainUntrustedAndAnyOtherErrorRevokes)
{
    const test::Bytes ca = PkiCertificate("ca");
    const Ptr<ICertificateChain> chain = Wrap({ca, ca, ca});
    Use({20'000, 0});

    // The check goes on behind it, and a revocation further up still decides.
    Script({{.error = sys::kErrorRevocationUnverified}});
    EXPECT_EQ(Check(chain), ProviderResult::RevocationUnknown);
    EXPECT_EQ(calls_.size(), 2U);
    EXPECT_TRUE(host_.Traced("revocation status unknown, a list that names the certificate cannot be verified - the "
                             "chain is not trusted: 0 - 0xa0092100"));
    EXPECT_FALSE(host_.Traced("assume not revoked: 0 - 0xa0092100"));
    Script({{.error = sys::kErrorRevocationUnverified}, {.error = sys::kErrorRevoked}});
    EXPECT_EQ(Check(chain), ProviderResult::Revoked);

    // An error that is none of the known ways of not knowing, such as a bad signature's, is taken for a revocation.
    Script({{.error = sys::kErrorBadSignature}});
    EXPECT_EQ(Check(chain), ProviderResult::Revoked);
}

TEST_F(Revocation, AsksTheChainEngineWhenThereIsNoProvider)
{
    Use({30'000, 0});
    trust_.SetCrls({test::PkiPath("ca.crl")});
    for (const auto& [leaf, result] : {std::pair{"revoked", ProviderResult::Revoked}, {"rsa", vyr::sOK}})
    {
        Script({{.error = sys::kErrorNoRevocationProvider}});
        EXPECT_EQ(Check(ChainOf(leaf)), result);
        EXPECT_EQ(calls_.size(), 1U);
    }
}

/// A list that names a certificate and that no validated key verified may be the one that revokes it: the trace names
/// the certificate and the issuer whose list it is, for a file's chain, and says nothing of a timestamp's, which only
/// loses its time.
TEST_F(Revocation, NamesTheCertificateThatAnUnverifiedListNames)
{
    Use({30'000, 0});
    Script({{.index = 0, .error = sys::kErrorRevocationUnverified}});
    EXPECT_EQ(Check(ChainOf("rsa")), ProviderResult::RevocationUnknown);
    EXPECT_TRUE(host_.Traced("\trevocation unknown: a list of CN=Example Signing CA, O=Example Org names CN=Example "
                             "RSA Signer, O=Example Org, and no key that the module validated verified it"));

    Script({{.index = 0, .error = sys::kErrorRevocationUnverified}});
    const std::size_t traced = host_.Trace().size();
    EXPECT_EQ(provider_->VerifyChainRevocation(ChainOf("rsa").get(), nullptr, {true, Year(2025), Year(2025)},
                                               ChainType::Timestamp, false, {}),
              ProviderResult::RevocationUnknown);
    EXPECT_EQ(host_.Trace().find("\trevocation unknown: ", traced), std::string::npos);
}

TEST_F(Revocation, CancelsACheckThatOutlastsItsWaitAndTrustsNothing)
{
    // The system's check ends only when it is cancelled, so the wait always runs out first, on any machine.
    static std::atomic<int> cancelledCalls;
    cancelledCalls = 0;
    functions_.CertVerifyRevocation = [](uint32_t, uint32_t, uint32_t, auto, uint32_t,
                                         const sys::RevocationParameters* parameters, sys::RevocationStatus* status) {
        while (!*parameters->cancelled)
            os::Sleep(1);
        ++cancelledCalls;
        status->error = sys::kErrorRevocationOffline;
        return false;
    };
    Use({1, 0});
    for (const char* leaf : {"rsa", "revoked"})
    {
        EXPECT_EQ(Check(ChainOf(leaf)), ProviderResult::RevocationUnknown) << leaf;
        EXPECT_TRUE(host_.Traced("was cancelled: revocation unknown, the chain is not trusted")) << leaf;
        // Only the code of that line tells the wait that ran out from the other ways of not knowing, and a line of its
        // own, which a host may show, names it and the setting that lengthens it.
        EXPECT_TRUE(host_.Traced("0x80000221 (Operation timeout)")) << leaf;
        EXPECT_TRUE(host_.Traced("\trevocation unknown: the check did not end within its wait of 1000 ms, which the "
                                 "host's crlSingleCheckTimeout (ICrlRetrievalSettings) sets"))
            << leaf;
    }

    // Both checks end once cancelled, and the provider's end waits for nothing else.
    provider_.reset();
    EXPECT_EQ(cancelledCalls, 2);
}

TEST_F(Revocation, AbandonsABlockedCheckButTheProviderWaitsForIt)
{
    static os::Event unblock(/*autoReset=*/true);
    static std::atomic<bool> ended;
    ended = false;
    functions_.CertVerifyRevocation = [](auto...) {
        unblock.Wait();
        ended = true;
        return false;
    };
    Use({1, 0});
    EXPECT_EQ(Check(ChainOf("rsa")), ProviderResult::RevocationUnknown);

    auto destruction = std::async(std::launch::async, [&] {
        provider_.reset();
        return ended.load();
    });
    while (!host_.Traced("Waiting for 1 thread(s) completion"))
        os::Sleep(1);
    unblock.Set();
    EXPECT_TRUE(destruction.get());
}

TEST_F(Revocation, ChecksOfOneProviderRunSideBySide)
{
    Use({30'000, 0});
    trust_.SetCrls({test::PkiPath("ca.crl")});
    std::vector<std::future<vyr::result_t>> checks;
    for (int i = 0; i < 16; ++i)
        checks.push_back(std::async(std::launch::async, [&] { return Check(ChainOf("revoked")); }));
    for (auto& check : checks)
        EXPECT_EQ(check.get(), ProviderResult::Revoked);
}

TEST(RevocationWaitLimit, GrowsWithTheChainBetweenItsBounds)
{
    EXPECT_EQ(GetRevocationWaitLimitMs(4, {100, 0}), 1000U);
    EXPECT_EQ(GetRevocationWaitLimitMs(4, {400, 0}), 1600U);
    EXPECT_EQ(GetRevocationWaitLimitMs(2, {0x80000000, 0}), 30'000U);
}

struct Recorder
{
    vyr::result_t operator()(std::unique_ptr<int> entry) const
    {
        seen->push_back(*entry);
        if (*entry == 1)
            throw std::runtime_error("first");
        return *entry == 2 ? vyr::errUnexpected : vyr::sOK;
    }

    std::vector<int>* seen;
};

TEST(Agent, ProcessesEveryAcceptedEntryInOrderWhateverFails)
{
    std::vector<int> seen;
    std::vector<int> expected;
    Agent<std::unique_ptr<int>, Recorder> agent(nullptr, Recorder{&seen});
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(agent.AddEntry(std::make_unique<int>(expected.emplace_back(i))), vyr::sOK);

    agent.Stop();
    EXPECT_EQ(agent.AddEntry(std::make_unique<int>(-1)), vyr::errInvalidState);
    agent.Stop();
    EXPECT_EQ(seen, expected);
}

TEST(WorkerPool, RunsEachTaskAtOnceOnAnIdleWorkerOrANewOne)
{
    WorkerPool pool(nullptr);
    const auto runOn = [&](std::thread::id& id, std::function<void()> more = {}) {
        WorkerPool::Completion completion;
        EXPECT_EQ(pool.Start(
                      [&, more] {
                          id = std::this_thread::get_id();
                          if (more)
                              more();
                      },
                      completion),
                  vyr::sOK);
        return completion;
    };

    std::thread::id first;
    std::thread::id second;
    EXPECT_EQ(runOn(first)->Wait(), vyr::sOK);
    EXPECT_EQ(runOn(second)->Wait(), vyr::sOK);
    EXPECT_EQ(first, second);

    // A task that blocks holds its worker, and the next one gets a new worker instead of waiting.
    os::Event unblock(/*autoReset=*/false);
    std::thread::id blocked;
    const WorkerPool::Completion blocking = runOn(blocked, [&] { unblock.Wait(); });
    EXPECT_EQ(runOn(second)->Wait(), vyr::sOK);
    EXPECT_EQ(blocking->WaitFor(0), vyr::sFalse);

    auto stopping = std::async(std::launch::async, [&] {
        pool.Stop();
        return blocking->WaitFor(0);
    });
    unblock.Set();
    EXPECT_EQ(stopping.get(), vyr::sOK);
    EXPECT_NE(blocked, second);
    WorkerPool::Completion refused;
    EXPECT_EQ(pool.Start([] {}, refused), vyr::errInvalidState);
}

} // namespace
} // namespace crypto::crypto_provider::winapi
