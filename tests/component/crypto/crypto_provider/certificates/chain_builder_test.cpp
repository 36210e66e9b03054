/*
 * Builds certificate chains from small hierarchies issued on the spot and checks their result,
 * length and errors. Most tests hand BuildOwn a leaf and the certificates that came with it, while
 * caller_ plays the application: its roots, verdicts and checkerResult steer the search, and it
 * records which certificate types were asked for. What a test sets on caller_ stays in force for
 * its later builds, so the order of steps within a test matters. The last test goes through the
 * provider itself to see which engine produced the chains.
 */
#include "provider_fixture.h"

#include "common/own_chain_builder.h"

namespace crypto::crypto_provider {
namespace {

using test::Issue;
using test::IssueSelfSigned;
using test::kCa;
using Builder = common::OwnCertificateChainBuilder;

class ChainBuilder : public ProviderFixture
{
protected:
    // The ASSERT leaves only this helper, not the calling test, but it keeps chains[0] from being
    // read when nothing was built.
    void ExpectOneChain(const Built& built, vyr::result_t result, std::uint32_t length, ChainErrors errors)
    {
        EXPECT_EQ(built.result, result);
        ASSERT_EQ(built.chains.size(), 1U);
        EXPECT_EQ(LengthOf(built.chains[0]), length);
        EXPECT_EQ(StatusOf(built.chains[0]), ChainStatus{errors});
    }

    // Members are initialised in the order of declaration, so each issuer has to stand above the
    // certificate it signs.
    const test::Certificate root_ = IssueSelfSigned({"/CN=Root", {kCa}});
    const test::Certificate ca_ = Issue({"/CN=CA", {kCa}}, root_);
    const test::Certificate leaf_ = Issue({"/CN=Leaf"}, ca_);
};

TEST_F(ChainBuilder, TrustsARootOnlyWhenItComesFromTheCaller)
{
    ExpectOneChain(BuildOwn(leaf_.der, {}), ProviderResult::NoCustomStatus, 1, ChainError::PartialChain);
    ExpectOneChain(BuildOwn(leaf_.der, {ca_.der}), ProviderResult::NoCustomStatus, 2, ChainError::PartialChain);
    // The root is found among the supplied certificates and lengthens the chain to 3, yet that
    // alone earns it no trust.
    ExpectOneChain(BuildOwn(leaf_.der, {ca_.der, root_.der}), ProviderResult::NoCustomStatus, 3,
                   ChainError::UntrustedRoot);

    // The first entry is an empty DER sequence and no certificate; it must not keep the real root
    // behind it from being used.
    caller_->roots = {test::Bytes{0x30, 0x00}, root_.der};
    ExpectOneChain(BuildOwn(leaf_.der, {ca_.der, root_.der}), vyr::sOK, 3, {});
    // Forgets the types asked for by the build above, so that the comparison below sees one build
    // only. Here the root is not supplied with the leaf and has to come from the caller.
    caller_->askedTypes.clear();
    ExpectOneChain(BuildOwn(leaf_.der, {ca_.der}), vyr::sOK, 3, {});
    EXPECT_EQ(caller_->askedTypes,
              (std::vector{CertificateType::End, CertificateType::Intermediate, CertificateType::Root}));
}

TEST_F(ChainBuilder, ANameWithoutTheKeyMakesNoParent)
{
    caller_->roots = {root_.der};
    // Names the root as issuer but is signed with a fresh key, so the root's key does not confirm
    // it. It shares its own name with ca_ but not its key.
    const auto impostor = Issue({"/CN=CA", {kCa}}, {root_.der, test::MakeEcKey()});
    const auto forged = Issue({"/CN=Leaf"}, impostor);
    // ca_ has the issuer name that the leaf asks for, but its key does not fit the signature, so
    // the leaf stays alone.
    ExpectOneChain(BuildOwn(forged.der, {ca_.der}), ProviderResult::NoCustomStatus, 1, ChainError::PartialChain);
    ExpectOneChain(BuildOwn(forged.der, {impostor.der}), ProviderResult::NoCustomStatus, 2, ChainError::PartialChain);
}

TEST_F(ChainBuilder, TheCheckersVerdictEndsAChain)
{
    using enum CertificateStatus;
    const auto before = AddTicks(now_, -1);
    // Length 2 means that the verdict on the CA ended the chain there, length 3 that the search
    // went on to the root. A dated distrust counts from its moment on: at now_ it applies, one
    // tick later it is ignored. Dated trust still holds at now_ but has run out one tick earlier,
    // which gives Revoked. Verdicts from the public key do not end the chain.
    const struct
    {
        CustomCertificateStatus verdict;
        std::uint32_t length;
        ChainErrors errors;
    } cases[] = {
        {{Trusted}, 2, {}},
        {{ExplicitlyTrusted}, 2, {}},
        {{Trusted, 0, now_}, 2, {}},
        {{Trusted, 0, before}, 2, ChainError::Revoked},
        {{Untrusted}, 2, ChainError::ExplicitDistrust},
        {{Untrusted, 0, now_}, 2, ChainError::ExplicitDistrust},
        {{Untrusted, 0, AddTicks(now_, 1)}, 3, {}},
        {{Trusted, 0, {}, VerdictSource::PublicKey}, 3, {}},
        {{Untrusted, 0, {}, VerdictSource::PublicKey}, 3, {}},
    };
    caller_->roots = {root_.der};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(&test - cases);
        caller_->verdicts["CN=CA"] = test.verdict;
        ExpectOneChain(BuildOwn(leaf_.der, {ca_.der}), vyr::sOK, test.length, test.errors);
    }

    // A failing checker ends the whole build with its own error, and no partial result is handed
    // out.
    caller_->checkerResult = vyr::errAccessDenied;
    const Built failed = BuildOwn(leaf_.der, {ca_.der});
    EXPECT_EQ(failed.result, vyr::errAccessDenied);
    EXPECT_TRUE(failed.chains.empty());
}

TEST_F(ChainBuilder, CertificatesThatSignEachOtherOrThemselvesDoNotLoop)
{
    // Has the root's name and key but is signed by the CA, so CA and root are each other's issuer.
    // The chain must stop at 3 instead of taking the CA a second time.
    const auto rootByCa = Issue({.subject = "/CN=Root", .key = root_.key}, ca_);
    ExpectOneChain(BuildOwn(leaf_.der, {ca_.der, rootByCa.der}), ProviderResult::NoCustomStatus, 3,
                   ChainError::PartialChain);

    // Its own key confirms the signature, but its issuer name is Root and not Other. It is
    // therefore not self-issued, and being among the caller's roots does not complete the chain.
    const auto ownSigner = Issue({.subject = "/CN=Other", .key = root_.key}, root_);
    caller_->roots = {ownSigner.der};
    ExpectOneChain(BuildOwn(ownSigner.der, {}), ProviderResult::NoCustomStatus, 1, ChainError::PartialChain);
}

TEST_F(ChainBuilder, AMeshStopsAtTheLimits)
{
    // Every level has three certificates of one name and key, so the paths triple with each.
    const auto buildMesh = [&](int levels) {
        std::vector<test::Bytes> mesh;
        test::Certificate issuer = root_;
        for (int level = 0; level < levels; ++level)
        {
            test::CertificateRequest request{"/CN=Level " + std::to_string(level), {kCa}, test::MakeEcKey()};
            for (request.serialNumber = 1; request.serialNumber <= 3; ++request.serialNumber)
                mesh.push_back(Issue(request, issuer).der);
            // Any of the three would do as issuer, since they differ only in serial number.
            issuer = {mesh.back(), request.key};
        }
        return BuildOwn(Issue({"/CN=Leaf"}, issuer).der, mesh);
    };
    // Ends the paths at the lowest level, so the mesh needs no root: three levels give 3 * 3 * 3 =
    // 27 chains.
    caller_->verdicts["CN=Level 0"] = {CertificateStatus::Trusted};

    EXPECT_EQ(buildMesh(3).chains.size(), 27U);
    // The leaf counts too, so this many levels just fit the longest chain. With one level more,
    // Level 0 and its verdict are out of reach, and a single partial chain remains.
    const Built widest = buildMesh(Builder::kMaxChainLength - 1);
    ASSERT_EQ(widest.chains.size(), Builder::kMaxChainCount);
    EXPECT_EQ(LengthOf(widest.chains.back()), Builder::kMaxChainLength);
    ExpectOneChain(buildMesh(Builder::kMaxChainLength), ProviderResult::NoCustomStatus, Builder::kMaxChainLength,
                   ChainError::PartialChain);
}

TEST_F(ChainBuilder, AFloodOfCandidatesEndsTheSearchOfTheSignatureButNotOfTheCallersRoots)
{
    // Every certificate of the lower level has all of the upper level for parents.
    constexpr int kWidth = 50;
    // Without this the search would finish within its limit and the test would prove nothing.
    static_assert(kWidth * kWidth > Builder::kMaxUntrustedCandidates);
    std::vector<test::Bytes> flood;
    test::Certificate issuer = root_;
    for (const char* name : {"/CN=Upper", "/CN=Lower"})
    {
        test::CertificateRequest request{name, {kCa}, test::MakeEcKey()};
        for (request.serialNumber = 1; request.serialNumber <= kWidth; ++request.serialNumber)
            flood.push_back(Issue(request, issuer).der);
        issuer = {flood.back(), request.key};
    }
    caller_->roots = {root_.der};

    const Built built = BuildOwn(Issue({"/CN=Leaf"}, issuer).der, flood);
    EXPECT_EQ(built.result, vyr::sOK);
    // The leaf's search takes one share; the lower certificates that come too late stay without a parent.
    const size_t unfinished = kWidth - (Builder::kMaxUntrustedCandidates / kWidth - 1);
    // Each search for parents costs kWidth candidates. If the limit were 1000, it would pay for 20
    // searches: one for the leaf and 19 for lower certificates, leaving 31 of the 50 unfinished.
    EXPECT_EQ(built.chains.size(), Builder::kMaxChainCount - unfinished);
}

TEST_F(ChainBuilder, TheSystemEngineTakesOverWhenNoChainGetsAVerdict)
{
    const auto build = [&](ICertificate* certificate, vyr::intrusive_ptr<ICertificateChains>& chains) {
        return provider_->BuildCertificateChain(certificate, nullptr, {true, now_}, false,
                                                static_cast<ICertificateChecker2*>(caller_.get()), caller_.get(),
                                                ChainType::Content, chains.put());
    };
    vyr::intrusive_ptr<ICertificateChains> chains;
    EXPECT_EQ(build(nullptr, chains), vyr::errInvalidArgument);

    ASSERT_EQ(build(Load(ca_.der).get(), chains), vyr::sOK);
    EXPECT_EQ(chains->GetChainsOrigin(), ChainsOrigin::System);

    // With the root known to the caller, the same certificate now gets a verdict from the own
    // engine.
    caller_->roots = {root_.der};
    ASSERT_EQ(build(Load(ca_.der).get(), chains), vyr::sOK);
    EXPECT_EQ(chains->GetChainsOrigin(), ChainsOrigin::Own);

    // Unlike in BuildOwn, the checker's error does not surface here: the call succeeds with the
    // system's chains.
    caller_->checkerResult = vyr::errAccessDenied;
    ASSERT_EQ(build(Load(ca_.der).get(), chains), vyr::sOK);
    EXPECT_EQ(chains->GetChainsOrigin(), ChainsOrigin::System);
}

} // namespace
} // namespace crypto::crypto_provider
