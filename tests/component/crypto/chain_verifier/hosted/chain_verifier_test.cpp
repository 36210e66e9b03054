/*
 * Runs the certificate chain verifier against certificates issued on the spot, a loopback HTTP
 * server and a host whose clock moves only when a test sets it. The fixture registers the services
 * and offers one root as the anchor; a test then changes settings, anchors or a registered service
 * and calls Verify(). That builds a verifier from the current settings, sends the presented chain
 * through TryVerify() and leaves the chosen chain in chosen_. Downloaded issuers stay in a store
 * that outlives a single verifier, so an earlier call can decide a later verdict, and the order of
 * calls within a test matters.
 */
#include "http_doubles.h"
#include "loopback_server.h"

#include <crypto/chain_verifier/http_cache.h>
#include <gtest/gtest.h>
#include <host/chain_verifier.h>
#include <host/revocation_checker.h>
#include <support/bytes.h>
#include <support/certificate_factory.h>
#include <support/command.h>
#include <support/pkits.h>

namespace test {
namespace {

using enum ChainResult;
using Bodies = std::vector<Bytes>;

constexpr std::uint32_t kContext = 42;
// In milliseconds this is about 49.7 days, so it is long but finite. PassTheDeadline() relies on
// that: it moves the clock 152 days ahead, from 1 January to 1 June 2020.
constexpr std::uint32_t kNever = UINT32_MAX;

/// Offers every anchor for every child, which leaves the choice to the verifier.
class Anchors : public vyr::Implements<IContextTrustedCertificateProvider>
{
public:
    vyr::result_t FindParentCertificates(std::uint32_t context, const vyr::ByteRange&,
                                         CertificateBodies& parents) override
    {
        for (const Bytes& body : bodies)
            parents.push_back(vyr::ToBytes(body));
        // Any context but kContext turns the answer into an error, which checks that the verifier
        // passes on the value it was given.
        return context == kContext ? vyr::sOK : vyr::errUnexpected;
    }

    Bodies bodies;
};

/// Answers from a thread of its own; without an answer it reports only when it is cancelled.
class RevocationService : public vyr::Implements<ICertificatesRevocationChecker>
{
public:
    // Records what it was asked, then either reports `answer` from a new thread or stalls until
    // the returned operation is cancelled. The bodies are copied into `asked` because the test
    // reads them after the verification has ended.
    vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates, vyr::ByteRange ocspResponse,
                                              std::uint32_t policy, vyr::datetime::TimeValue,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vyr::IAsyncOperationController** controller) override
    {
        asked.clear();
        for (const vyr::ByteRange body : certificates)
            asked.emplace_back(body.begin(), body.end());
        EXPECT_EQ(vyr::AsText(ocspResponse), "stapled");
        EXPECT_EQ(policy, kDefaultRevocationCheckPolicy);

        // The callback is used after this call returns, by the thread or by the cancellation
        // handler, so a reference must be held for them.
        const vyr::intrusive_ptr held(callback);
        if (answer)
        {
            // The status is copied into the thread, so a test may change `answer` for the next
            // call. The second report must be refused: a check accepts one result, and a late
            // NotRevoked must not replace it.
            threads_.emplace_back([held, status = *answer] {
                EXPECT_EQ(held->CertificateChecked(status), vyr::sOK);
                EXPECT_TRUE(vyr::FAILED(held->CertificateChecked(RevocationStatus::NotRevoked)));
            });
            *controller = vyr::MakeObject<Operation>().detach();
            return vyr::sOK;
        }
        *controller = vyr::MakeObject<Operation>([held] { held->CheckFailed(vyr::errOperationCancelled); }).detach();
        // Runs once the controller has been handed out, so that whatever it provokes finds an
        // operation to cancel. It must be set before `answer` is left empty, since calling an
        // empty std::function throws.
        onStall();
        return vyr::sOK;
    }

    std::optional<RevocationStatus> answer;
    std::function<void()> onStall;
    Bodies asked;

private:
    // The threads pile up over several checks and are joined when the service is destroyed.
    std::vector<std::jthread> threads_;
};

class ChainVerifier : public testing::Test
{
protected:
    // The clock is set to the start of 2020, which is what makes a certificate with a notAfter in
    // 2019 an expired one.
    ChainVerifier()
    {
        host_.GetClock().Set(*host::ParseTime("2020-01-01T00:00:00Z"));
        host::RegisterChainServices(host_, {});
        anchors_->bodies = {root_.der};
    }

    ~ChainVerifier() override
    {
        // The locator holds references to the registered services, so it is emptied before asking
        // whether anything still keeps the module loaded.
        host_.GetLocator().Clear();
        EXPECT_TRUE(host_.CanUnloadModule());
    }

    vyr::intrusive_ptr<ICertificateChainVerifier> CreateVerifier()
    {
        return host_.Create<ICertificateChainVerifier>(kCertificateChainVerifierClassId, &settings_);
    }

    // Converts the chain to the interface's type and back, so `chain` is both input and output. It
    // is rebuilt from the verifier's list after a failure too, which lets a test see whether a
    // failed call touched it.
    vyr::result_t TryVerify(ICertificateChainVerifier& verifier, Bodies& chain, const std::string& hostName,
                            ChainResult& verdict) const
    {
        CertificateBodies bodies;
        for (const Bytes& body : chain)
            bodies.push_back(vyr::ToBytes(body));
        // RevocationService expects the text "stapled" as its OCSP response and Anchors expects
        // kContext, so both values are checked at the far end.
        const vyr::result_t result = verifier.VerifyCertificateChainForSslPolicy(
            bodies, anchors_.get(), kContext, hostName, vyr::AsBytes(std::string_view("stapled")), &verdict);
        chain.clear();
        for (const vyr::Bytes& body : bodies)
            chain.emplace_back(body.begin(), body.end());
        return result;
    }

    /// The chosen chain is left in `chosen_`.
    ChainResult Verify(const Bodies& presented, const std::string& hostName = "")
    {
        // The first certificate presented is the one to be verified; the others are only
        // candidates for the path.
        chosen_ = presented;
        ChainResult verdict = Trusted;
        host::Check(TryVerify(*CreateVerifier(), chosen_, hostName, verdict), "verification");
        return verdict;
    }

    // Names one download location for the issuer, whether or not the server has anything there.
    static Bytes IssueLeaf(const Certificate& issuer, const std::string& caIssuersUrl)
    {
        return Issue({"/CN=Leaf", {"authorityInfoAccess=caIssuers;URI:" + caIssuersUrl}}, issuer).der;
    }

    void PassTheDeadline() { host_.GetClock().Set(*host::ParseTime("2020-06-01T00:00:00Z")); }

    // Each certificate is signed by the one declared before it, so the order of these three
    // members matters.
    const Certificate root_ = IssueSelfSigned({"/CN=Root", {kCa}});
    const Certificate ca_ = Issue({"/CN=CA", {kCa}}, root_);
    // The common name is deliberately missing from the alternative names, so that a test can tell
    // which of the two is compared.
    const Bytes leaf_ = Issue({"/CN=common.example",
                               {"subjectAltName=DNS:*.example.com,DNS:xn--bcher-kva.example,"
                                "IP:127.0.0.1,IP:2001:db8::1"}},
                              ca_)
                            .der;
    LoopbackServer server_;
    host::Host host_;
    vyr::intrusive_ptr<Anchors> anchors_ = vyr::MakeObject<Anchors>();
    // Revocation checks are off and the timeout is out of reach, so a test that is about either
    // has to turn it on.
    CertificateChainVerifierSettings settings_{.revocationCheckPolicy = kNoRevocationCheck, .timeoutMs = kNever};
    Bodies chosen_;
};

// Runs each PKITS case three times: without revocation, with its CRLs, and with its CRLs plus the
// other certificates as possible signers of those lists.
TEST_F(ChainVerifier, AgreesWithPkits)
{
    anchors_->bodies = {ReadPkitsTrustAnchor()};
    const auto isTrusted = [&](const PkitsCase& pkits, std::uint32_t revocationCheckPolicy) {
        settings_.revocationCheckPolicy = revocationCheckPolicy;
        Bodies chain = pkits.otherCertificates;
        chain.insert(chain.begin(), pkits.leaf);
        ChainResult verdict = Trusted;
        // A call that fails counts as not trusted, just like a verdict that is not a trusted one.
        return TryVerify(*CreateVerifier(), chain, "", verdict) == vyr::sOK && IsTrusted(verdict);
    };

    int agreeing = 0;
    int agreeingWithCrls = 0;
    int agreeingWithSigners = 0;
    for (const PkitsCase& pkits : ReadPkitsCases())
    {
        SCOPED_TRACE(pkits.name);
        // A folder per case keeps the lists of one case from deciding another. It has to live
        // until the last verification of the case, as both checkers are given its path.
        const TempFolder crls;
        for (size_t i = 0; i < pkits.crls.size(); ++i)
            WriteFile(crls / std::to_string(i), pkits.crls[i]);
        host_.GetLocator().Register<ICertificatesRevocationChecker>(host::CreateRevocationChecker({crls.Path()}));

        const bool trusted = isTrusted(pkits, kNoRevocationCheck);
        // Without revocation checks, a case that is invalid only through revocation is expected to
        // pass, and one rejected by design to fail although it is valid.
        EXPECT_EQ(trusted, (pkits.valid && !pkits.rejectedByDesign) || pkits.needsRevocation);
        agreeing += trusted == pkits.valid;

        const bool trustedWithCrls = isTrusted(pkits, kDefaultRevocationCheckPolicy);
        // Errors are allowed in one direction only: a valid chain may be refused, but an invalid
        // one must not be trusted.
        EXPECT_TRUE(pkits.valid || !trustedWithCrls);
        agreeingWithCrls += trustedWithCrls == pkits.valid;

        // As vyrcheck chain gives all the certificates that it was given, among which lists' signers are sought.
        CertificateBodies others;
        for (const Bytes& other : pkits.otherCertificates)
            others.emplace_back(other.begin(), other.end());
        host_.GetLocator().Register<ICertificatesRevocationChecker>(
            host::CreateRevocationChecker({crls.Path()}, others));
        const bool trustedWithSigners = isTrusted(pkits, kDefaultRevocationCheckPolicy);
        EXPECT_TRUE(pkits.valid || !trustedWithSigners);
        agreeingWithSigners += trustedWithSigners == pkits.valid;
    }
    // The counts add up to 224 cases. Here 50 disagree: the four rejected by design, and 46 that
    // only revocation can refuse. With CRLs 224 - 13 = 211 agree, and with the signers 224 - 5 =
    // 219.
    EXPECT_EQ(agreeing, 174);
    // The rest are valid: the four that are rejected by design, and nine whose CRL's signer is outside the chain.
    EXPECT_EQ(agreeingWithCrls, 211);
    // Of those nine, one remains (ValidcRLIssuerTest30), whose CRL issuer is covered only by the list that it signed.
    EXPECT_EQ(agreeingWithSigners, 219);
}

TEST_F(ChainVerifier, OrdersAShuffledChainAndDropsExtras)
{
    const Certificate lower = Issue({"/CN=Lower", {kCa}}, ca_);
    const Bytes leaf = Issue({"/CN=Leaf"}, lower).der;
    // Same name and issuer as `lower` but another key, so only the signature on the leaf tells
    // them apart.
    const Bytes impostor = Issue({"/CN=Lower", {kCa}}, ca_).der;
    EXPECT_EQ(Verify({leaf, root_.der, impostor, leaf, ca_.der, leaf_, lower.der, ca_.der}), Trusted);
    EXPECT_EQ(chosen_, (Bodies{leaf, lower.der, ca_.der, root_.der}));
    // With the impostor as the only candidate of the right name, no path leads on from the leaf.
    EXPECT_EQ(Verify({leaf, impostor, ca_.der}), PartialChain);
}

TEST_F(ChainVerifier, NamesWhatIsWrongWithAChain)
{
    // Carries the anchor's name but its own key, so a match by name alone would wrongly accept it.
    const Certificate twin = IssueSelfSigned({"/CN=Root", {kCa}});
    const Certificate weakRoot = IssueSelfSigned({.subject = "/CN=Weak", .extensions = {kCa}, .digest = "SHA1"});
    const Certificate notCa = Issue({"/CN=Not a CA"}, root_);
    // Being an anchor, the weak root can no longer fail as untrusted, which leaves its SHA1
    // signature as the thing to report.
    anchors_->bodies.push_back(weakRoot.der);

    EXPECT_EQ(Verify({Issue({"/CN=Leaf"}, twin).der, twin.der}), UntrustedRoot);
    EXPECT_EQ(Verify({twin.der}), SelfSigned);
    EXPECT_EQ(Verify({leaf_}), PartialChain);
    EXPECT_EQ(Verify({Issue({"/CN=Leaf"}, weakRoot).der}), WeakSignature);
    EXPECT_EQ(Verify({Issue({"/CN=Leaf"}, notCa).der, notCa.der}), InvalidBasicConstraints);
    EXPECT_EQ(Verify({Issue({"/CN=Leaf", {"extendedKeyUsage=codeSigning"}}, root_).der}), NotValidForUsage);
    EXPECT_EQ(Verify({Issue({.subject = "/CN=Leaf", .notAfter = "20190101000000Z"}, root_).der}), NotTimeValid);
    // The leaf names "Root" as its issuer but is signed with the key of "Weak". The signature
    // therefore fits an anchor whose name does not, and the mismatch of names is reported.
    EXPECT_EQ(Verify({Issue({"/CN=Leaf"}, {twin.der, weakRoot.key}).der}), InvalidName);
}

TEST_F(ChainVerifier, ComparesTheHostName)
{
    // An empty name skips the comparison. Case, a trailing dot and the brackets of an IPv6 address
    // do not count, and "bücher" matches its xn-- form. "localhost" is not in the certificate, yet
    // passes alongside 127.0.0.1.
    for (const char* name :
         {"", "www.example.com", "WWW.Example.com.", "bücher.example", "127.0.0.1", "localhost", "[2001:db8::1]"})
        EXPECT_EQ(Verify({leaf_, ca_.der}, name), Trusted) << name;
    // The wildcard stands for exactly one label, so neither "example.com" nor "a.b.example.com"
    // fits. "common.example" is only the common name, which does not count when there are
    // alternative names.
    for (const char* name : {".", "example.com", "a.b.example.com", "common.example", "127.0.0.2"})
        EXPECT_EQ(Verify({leaf_, ca_.der}, name), InvalidName) << name;
    EXPECT_EQ(Verify({Issue({"/CN=localhost"}, root_).der}, "127.0.0.1"), Trusted);
}

TEST_F(ChainVerifier, FindsTheGoodOneOfSeveralPaths)
{
    // Shares the name and key of `ca_`, so the leaf's signature verifies under both and only the
    // dates tell them apart. It is presented first, so the verifier has to go on after finding a
    // path that fails.
    const Bytes expiredCa =
        Issue({.subject = "/CN=CA", .extensions = {kCa}, .key = ca_.key, .notAfter = "20190101000000Z"}, root_).der;
    EXPECT_EQ(Verify({leaf_, expiredCa, ca_.der}), Trusted);
    EXPECT_EQ(chosen_, (Bodies{leaf_, ca_.der, root_.der}));

    // The same name and key as the anchor, but issued by a root that is neither presented nor an
    // anchor. Following it is a dead end, while stopping at `root_` instead gives a good chain.
    const Bytes crossSigned = Issue({"/CN=Root", {kCa}, root_.key}, IssueSelfSigned({"/CN=Old Root", {kCa}})).der;
    EXPECT_EQ(Verify({leaf_, ca_.der, crossSigned}), Trusted);
    EXPECT_EQ(chosen_, (Bodies{leaf_, ca_.der, root_.der}));
    // With all flags off, the dead end is final and the shorter path through the anchor is not
    // tried.
    settings_.chainVerificationPolicy = {};
    EXPECT_EQ(Verify({leaf_, ca_.der, crossSigned}), PartialChain);
}

TEST_F(ChainVerifier, EndsAtATrustedIntermediateOnlyWhenAskedTo)
{
    anchors_->bodies = {ca_.der};
    EXPECT_EQ(Verify({leaf_}), PartialChain);
    settings_.chainVerificationPolicy.Set(ChainPolicyFlag::TrustIntermediates);
    EXPECT_EQ(Verify({leaf_}), Trusted);
    EXPECT_EQ(chosen_, (Bodies{leaf_, ca_.der}));
}

TEST_F(ChainVerifier, DownloadsAMissingIssuerInEachForm)
{
    const TempFolder folder;
    WriteFile(folder / "other", leaf_);
    // One issuer as plain DER, as PEM blocks with text between them, and as a PKCS #7 bundle. The
    // last two put an unrelated certificate first, so taking just the first one found would fail.
    for (const char* convert : {"cat ca", "openssl x509 -in other; echo text; openssl x509 -in ca",
                                "(openssl x509 -in other; openssl x509 -in ca) >both; "
                                "openssl crl2pkcs7 -nocrl -certfile both -outform DER"})
    {
        SCOPED_TRACE(convert);
        // A new key in each round, so that an issuer stored in an earlier round cannot verify this
        // round's leaf.
        const Certificate ca = Issue({"/CN=CA", {kCa}}, root_);
        WriteFile(folder / "ca", ca.der);
        const std::string body = RunShell("cd " + folder.Path() + "; " + convert).output;
        const Bytes leaf = IssueLeaf(ca, server_.Serve("/ca", ToBytes(body)));

        settings_.chainVerificationPolicy = ChainPolicyFlag::BuildShorterChains;
        EXPECT_EQ(Verify({leaf}), PartialChain);
        settings_.chainVerificationPolicy.Set(ChainPolicyFlag::DownloadIssuers);
        EXPECT_EQ(Verify({leaf}), Trusted);
        EXPECT_EQ(chosen_, (Bodies{leaf, ca.der, root_.der}));

        // No flag allows a download now, and Verify() has made a new verifier, so the issuer can
        // only come from the store.
        settings_.chainVerificationPolicy = {};
        EXPECT_EQ(Verify({leaf}), Trusted) << "the store has it now";
    }
    // One request for each of the three forms: the first verification may not download and the
    // third does not need to.
    EXPECT_EQ(server_.Requests("/ca"), 3);
}

TEST_F(ChainVerifier, GainsNothingFromABadDownload)
{
    const Certificate stranger = IssueSelfSigned({"/CN=Stranger", {kCa}});
    // The download completes the chain, but a root does not become an anchor by being downloaded.
    EXPECT_EQ(Verify({IssueLeaf(stranger, server_.Serve("/root", stranger.der))}), UntrustedRoot);

    // Serves the right issuer, so the upper-case "HTTP" variant below would succeed if it were
    // fetched. The request count of 0 shows that it is not.
    const std::string url = server_.Serve("/ca", ca_.der);
    for (const std::string& bad : {
             server_.Serve("/error", ca_.der, "", 500),
             server_.Serve("/empty", {}),
             server_.Serve("/impostor", Issue({"/CN=CA", {kCa}}, root_).der),
             server_.Serve("/damaged", ToBytes("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----")),
             server_.Serve("/no-content", FromHex("300b 0609 2a864886f70d010702")),
             "HTTP" + url.substr(4),
             std::string("ldap://127.0.0.1/ca"),
             std::string("http://[::1/ca"),
         })
        EXPECT_EQ(Verify({IssueLeaf(ca_, bad)}), PartialChain) << bad;
    EXPECT_EQ(server_.Requests("/ca"), 0);

    host_.GetLocator().Register<IHttpClientFactory>(vyr::MakeObject<ScriptedClient>(
        [](vyr::IIO&, IHttpRequestCallback& callback) { return callback.RequestCompleted(vyr::sOK, nullptr); }));
    HttpCacheSettings cacheSettings;
    // The cache is created anew after the factory has been replaced, so that its downloads go
    // through the scripted client.
    host_.GetLocator().Register<IHttpCache>(host_.Create<IHttpCache>(kHttpCacheClassId, &cacheSettings));
    EXPECT_EQ(Verify({IssueLeaf(ca_, url)}), PartialChain) << "a success without a response";
}

TEST_F(ChainVerifier, TriesOnlyTheFirstEightLocationsOfAnIssuer)
{
    // Names `locations` addresses, of which only the last has the issuer: for 9 these are /absent1
    // to /absent8 and then /ca.
    const auto leafNaming = [&](int locations) {
        std::string access = "authorityInfoAccess=";
        for (int i = 1; i < locations; ++i)
            access += "caIssuers;URI:" + server_.Url("/absent" + std::to_string(i)) + ",";
        return Issue({"/CN=Leaf", {access + "caIssuers;URI:" + server_.Serve("/ca", ca_.der)}}, ca_).der;
    };
    EXPECT_EQ(Verify({leafNaming(9)}), PartialChain);
    EXPECT_EQ(server_.Requests("/absent8"), 1);
    EXPECT_EQ(server_.Requests("/ca"), 0);
    // Now /ca is the eighth location and is reached. This has to come last, since the issuer would
    // then be in the store and spare the longer list its downloads.
    EXPECT_EQ(Verify({leafNaming(8)}), Trusted);
}

TEST_F(ChainVerifier, NeedsNoLocationForAChainThatIsComplete)
{
    EXPECT_EQ(Verify({Issue({"/CN=Leaf", {"1.3.6.1.5.5.7.1.1=DER:3000"}}, root_).der}), Trusted);
    // The server withholds its answers and the timeout is out of reach, so waiting for a download
    // would hang the test.
    server_.Hold();
    EXPECT_EQ(Verify({IssueLeaf(root_, server_.Url("/stalled"))}), Trusted);
}

TEST_F(ChainVerifier, StopsAtTheDeadline)
{
    settings_.timeoutMs = 0;
    // With no time at all there is neither a verdict nor a chain, yet the call itself succeeds.
    EXPECT_EQ(Verify({leaf_, ca_.der}), Unspecified);
    EXPECT_TRUE(chosen_.empty());

    // The host's clock stands still, so only the wait for the server can use the time up.
    settings_.timeoutMs = 100;
    server_.Hold();
    // The sink stays with the host's tracer after this test body has ended, so it shares ownership
    // of the flag. The flag is atomic because lines may be traced from another thread.
    const auto timedOut = std::make_shared<std::atomic<bool>>();
    host_.GetTracer().SetSink(800, [timedOut](std::string_view line) {
        if (line.find("IAsyncManager::Run() timed out") != line.npos)
            *timedOut = true;
    });
    EXPECT_EQ(Verify({IssueLeaf(ca_, server_.Serve("/ca", ca_.der))}), PartialChain);
    EXPECT_TRUE(*timedOut);
}

TEST_F(ChainVerifier, ReportsWhatTheRevocationServiceFinds)
{
    const auto service = vyr::MakeObject<RevocationService>();
    host_.GetLocator().Register<ICertificatesRevocationChecker>(service);
    settings_.revocationCheckPolicy = kDefaultRevocationCheckPolicy;
    // A status outside the known values, here 7, must not pass for NotRevoked.
    for (const auto& [answer, verdict] : {std::pair{RevocationStatus::NotRevoked, Trusted},
                                          {RevocationStatus::Revoked, Revoked},
                                          {RevocationStatus{7}, RevocationStatusUnknown}})
    {
        service->answer = answer;
        EXPECT_EQ(Verify({leaf_, ca_.der}), verdict);
        // The service is asked from the root down to the leaf, the reverse of the order in
        // `chosen_`.
        EXPECT_EQ(service->asked, (Bodies{root_.der, ca_.der, leaf_}));
    }

    service->answer = RevocationStatus::Revoked;
    // The leaf is both weakly signed and revoked, and revocation is the finding that is reported.
    EXPECT_EQ(Verify({Issue({.subject = "/CN=Weak", .digest = "SHA1"}, root_).der}), Revoked);

    service->answer.reset();
    // Moving the clock while the check is pending makes the verifier give up and cancel, and the
    // cancelled operation then reports its failure.
    service->onStall = [&] { PassTheDeadline(); };
    EXPECT_EQ(Verify({leaf_, ca_.der}), OfflineRevocation);
}

TEST_F(ChainVerifier, LeavesItsOutputsAloneWhenItCannotRun)
{
    const auto expectFailure = [&](const Bodies& presented, const std::string& hostName = "") {
        Bodies chain = presented;
        // A verdict that no case here would produce, so any write to it shows.
        ChainResult verdict = NotTimeNested;
        EXPECT_TRUE(vyr::FAILED(TryVerify(*CreateVerifier(), chain, hostName, verdict)));
        EXPECT_EQ(chain, presented);
        EXPECT_EQ(verdict, NotTimeNested);
    };
    expectFailure({});
    expectFailure({leaf_, ToBytes("no certificate")});
    expectFailure({leaf_, ca_.der}, std::string("127.0.0.1\0.example", 18));
    // One unreadable anchor fails the call although the good root is still offered next to it.
    anchors_->bodies.push_back(ToBytes("no certificate"));
    expectFailure({leaf_, ca_.der});
    anchors_.reset();
    expectFailure({leaf_, ca_.der});
}

TEST_F(ChainVerifier, StartsWithDefaultSettingsAndNeedsEveryService)
{
    // Starts from values that differ from the defaults, so that the comparison below proves that
    // GetSettings() wrote them.
    CertificateChainVerifierSettings read = settings_;
    const auto verifier = host_.Create<ICertificateChainVerifierSettings>(kCertificateChainVerifierClassId);
    EXPECT_EQ(verifier->GetSettings(&read), vyr::sOK);
    EXPECT_EQ(read, (CertificateChainVerifierSettings{ChainVerificationPolicy(7), 7, 60000}));
    EXPECT_EQ(verifier->SetSettings(nullptr), vyr::errInvalidArgument);
    EXPECT_EQ(verifier->SetSettings(&settings_), vyr::sOK);
    EXPECT_EQ(verifier->GetSettings(&read), vyr::sOK);
    EXPECT_EQ(read, settings_);

    settings_ = {{}, kNoRevocationCheck, 0};
    // The service is required at creation even though these settings turn revocation checks off.
    host_.GetLocator().Register<ICertificatesRevocationChecker>(nullptr);
    EXPECT_THROW(CreateVerifier(), host::Error);
}

TEST_F(ChainVerifier, ServesSeveralThreadsAtOnce)
{
    const Bytes leaf = IssueLeaf(ca_, server_.Serve("/ca", ca_.der));
    const auto verifier = CreateVerifier();
    // Declared after the verifier and the leaf, so the threads are joined before what they use is
    // destroyed.
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 8; ++thread)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
            {
                Bodies chain = {leaf};
                ChainResult verdict = Unspecified;
                EXPECT_EQ(TryVerify(*verifier, chain, "", verdict), vyr::sOK);
                EXPECT_EQ(verdict, Trusted);
            }
        });
    }
}

} // namespace
} // namespace test
