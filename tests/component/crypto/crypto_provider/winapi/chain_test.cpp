/*
 * Tests certificate chains over the system's engine: building them, judging them against policies,
 * and reading or changing their status. Chains come from three sources, namely the system's
 * engine, the module's own builder when a checker is passed, and plain lists of certificates
 * wrapped into a chain. All are used through the same interface, with the leaf at index 0 and the
 * top last. Trust is set up per test by adding roots, and some tests replace a system function to
 * force a status that real certificates would not easily give.
 */
#include "provider_test_base.h"

#include "certificate_chain_builder.h"
#include "common/certificate_impl.h"
#include "winapi/chain_base.h"

namespace crypto::crypto_provider::winapi {
namespace {

using test::Issue;
using test::IssueSelfSigned;
using test::kCa;

class SystemChains : public ProviderTestBase
{
protected:
    /// Without a checker, so that the system's engine builds them.
    std::vector<Ptr<ICertificateChain>> Build(const test::Bytes& leaf, const std::vector<test::Bytes>& others,
                                              TimeValue timestamp = TimeValue(0), ChainType type = ChainType::Content)
    {
        Ptr<ICertificateChains> collection;
        // A timestamp of zero is passed on as "no timestamp", with the flag false. The two null
        // pointers are the checker and the provider of trusted certificates; without them the
        // collection reports System as its origin.
        EXPECT_EQ(provider_->BuildCertificateChain(MakeCertificate(leaf).get(), MakeStore(others).get(),
                                                   {timestamp.count() != 0, timestamp}, false, nullptr, nullptr, type,
                                                   collection.put()),
                  vyr::sOK);
        EXPECT_EQ(collection->GetChainsOrigin(), ChainsOrigin::System);

        uint32_t count = 0;
        collection->GetChainsCount(&count);
        std::vector<Ptr<ICertificateChain>> chains(count);
        // An engine that gave no chain leaves the vector empty, and the at(0) of the callers then
        // throws instead of reading past the end.
        for (uint32_t i = 0; i < count; ++i)
            collection->GetChain(i, chains[i].put());
        return chains;
    }

    vyr::result_t Judge(const Ptr<ICertificateChain>& chain, ChainPolicy policy = ChainPolicy::Content)
    {
        return provider_->VerifyChainPolicy(policy, chain.get(), Year(2025));
    }

    const test::Bytes root_ = PkiCertificate("root");
    const test::Bytes ca_ = PkiCertificate("ca");
    const test::Bytes leaf_ = PkiCertificate("rsa");
};

TEST_F(SystemChains, PassOnlyUnderAConfiguredRoot)
{
    // Handing over the root along with the other certificates does not make it trusted; only a
    // configured root changes the verdict.
    EXPECT_EQ(Judge(Build(leaf_, {ca_}).at(0)), ProviderResult::Untrusted);
    EXPECT_EQ(Judge(Build(leaf_, {ca_, root_}).at(0)), ProviderResult::Untrusted);

    trust_.AddRoot(root_);
    // The root is not among the certificates passed here, so the engine has to fetch it from the
    // configured roots.
    const Ptr<ICertificateChain> chain = Build(leaf_, {ca_}).at(0);
    EXPECT_EQ(Judge(chain), vyr::sOK);
    EXPECT_EQ(Judge(chain, ChainPolicy::Cve_2020_0601), vyr::sOK);
    EXPECT_EQ(Body(*Element(chain, 2)), root_);
    EXPECT_EQ(Element(chain, 2)->IsSelfSigned(), vyr::sOK);
    EXPECT_EQ(Element(chain, 1)->IsSelfSigned(), vyr::sFalse);

    const test::Bytes tsa = PkiCertificate("tsa");
    EXPECT_EQ(Judge(Build(tsa, {ca_}).at(0)), ProviderResult::CertificateInvalid);
    const test::Bytes repeats =
        test::ReadPemCertificates(test::SourcePath("tests/fixtures/forged/repeated-unknown.pem")).at(0);
    EXPECT_EQ(Judge(Build(repeats, {ca_}).at(0)), ProviderResult::CertificateInvalid);
    // The certificate refused above passes once both the chain type and the policy are those for
    // timestamps.
    EXPECT_EQ(Judge(Build(tsa, {ca_}, TimeValue(0), ChainType::Timestamp).at(0), ChainPolicy::Timestamp), vyr::sOK);
    EXPECT_EQ(Judge(nullptr, ChainPolicy::SystemRoot), vyr::errInvalidArgument);
}

TEST_F(SystemChains, NeverTrustAnIntermediateWithTheRightNameAndTheWrongKey)
{
    trust_.AddRoot(root_);
    const test::CertificateRequest leaf{"/CN=Forged", {"extendedKeyUsage=codeSigning"}};
    // The issuer pairs the genuine root's body with a fresh key. The forged CA therefore names the
    // root as its issuer, but the root's real key does not verify its signature.
    const auto forgedCa = Issue({"/O=Example Org/CN=Example Signing CA", {kCa}}, {root_, test::MakeEcKey()});
    // The genuine CA is offered too. No combination of the two may give a chain that passes, so
    // every chain is judged.
    for (const auto& chain : Build(Issue(leaf, forgedCa).der, {ca_, forgedCa.der, root_}))
        EXPECT_EQ(Judge(chain), ProviderResult::Untrusted);
}

// Vouches for roots alone and leaves the verdict on other certificates open. It offers the root as
// parent whatever it is asked about, which lets the builder finish a chain whose store holds only
// the CA.
class RootChecker : public vyr::Implements<ICertificateChecker2, ITrustedCertificateProvider>
{
public:
    vyr::result_t GetCertificateStatus(const CertificateCheckInfo* info, CustomCertificateStatus* status) override
    {
        status->result =
            info->certificateType == CertificateType::Root ? CertificateStatus::Trusted : CertificateStatus::Unknown;
        return vyr::sOK;
    }

    vyr::result_t FindParentCertificates(vyr::ByteRange, vyr::vector_t<vyr::ByteRange>* parents) override
    {
        parents->push_back(root_);
        return vyr::sOK;
    }

private:
    const test::Bytes root_ = PkiCertificate("root");
};

TEST_F(SystemChains, FromTheModulesOwnBuilderCanBeHandedToTheSystem)
{
    const auto checker = vyr::MakeObject<RootChecker>();
    Ptr<ICertificateChains> collection;
    // One object is passed twice, once for each interface it implements. Its presence selects the
    // module's own builder, hence the origin Own below.
    ASSERT_EQ(provider_->BuildCertificateChain(MakeCertificate(leaf_).get(), MakeStore({ca_}).get(),
                                               {false, Year(2025)}, false,
                                               static_cast<ICertificateChecker2*>(checker.get()), checker.get(),
                                               ChainType::Content, collection.put()),
              vyr::sOK);
    EXPECT_EQ(collection->GetChainsOrigin(), ChainsOrigin::Own);

    Ptr<ICertificateChain> chain;
    ASSERT_EQ(collection->GetChain(0, chain.put()), vyr::sOK);
    // The root becomes known to the system only after the chain is built, so both verdicts come
    // from judging the finished chain anew.
    trust_.AddVendorRoot(root_);
    EXPECT_EQ(Judge(chain), vyr::sOK);
    EXPECT_EQ(Judge(chain, ChainPolicy::SystemRoot), vyr::sOK);
}

TEST_F(SystemChains, AreValidAtATimestampUpToTheLastTick)
{
    trust_.AddRoot(root_);
    const uint64_t end = Year(2020).count();
    // The end is inclusive: the tick Year(2020) is still valid and the one after it is not. Zero
    // means no timestamp, so the certificate is judged as of now and has expired.
    for (const auto& [ticks, valid] : {std::pair{end, true}, {end + 1, false}, {0, false}})
    {
        const Ptr<ICertificateChain> chain = Build(PkiCertificate("expired"), {ca_}, TimeValue(ticks)).at(0);
        EXPECT_EQ(Status(chain).errors.Has(ChainError::NotTimeValid), !valid) << ticks;
        EXPECT_EQ(Status(Element(chain, 0)).errors.Has(ChainError::NotTimeValid), !valid) << ticks;
    }
}

TEST_F(SystemChains, IncludeTheAlternativesAndTraceTheirStatus)
{
    const auto root = IssueSelfSigned({"/CN=Root", {kCa}});
    const auto ca = IssueSelfSigned({"/CN=CA", {kCa}});
    trust_.AddRoot(root.der);

    // Two certificates share the CA's name and key, one signed by itself and one by the root, so
    // the leaf verifies under either. The chain that reaches the trusted root comes first, and the
    // one ending in the self-signed CA follows as an alternative.
    const auto chains = Build(Issue({"/CN=Leaf"}, ca).der, {ca.der, Issue({"/CN=CA", {kCa}, ca.key}, root).der});
    ASSERT_EQ(chains.size(), 2U);
    EXPECT_EQ(Status(chains[0]), ChainStatus{});
    EXPECT_EQ(Status(chains[1]), ChainStatus{ChainError::UntrustedRoot});
    EXPECT_TRUE(host_.Traced("dwErrorStatus=0x20 [CERT_TRUST_IS_UNTRUSTED_ROOT], dwInfoStatus=0x8 "
                             "[CERT_TRUST_IS_SELF_SIGNED], IssuanceUsage=[nullptr]"));
}

TEST_F(SystemChains, LoseAMarkOnASignatureOnlyWhenTheModuleVerifiesIt)
{
    // Static, because the function put into the table cannot capture it.
    static decltype(real_.CertGetCertificateChain) engine;
    engine = real_.CertGetCertificateChain;
    functions_.CertGetCertificateChain = [](auto... arguments) {
        engine(arguments...);
        // The argument at index 7 is where the engine leaves its result. The statuses are
        // overwritten, not extended, so an untrusted root is no longer reported either, and an
        // empty status below means that the signature mark was removed.
        sys::SimpleChain& chain = *(*std::get<7>(std::tuple(arguments...)))->chains[0];
        chain.status.errors = sys::kTrustNotSignatureValid;
        for (uint32_t i = 0; i < chain.elementCount; ++i)
            chain.elements[i]->status = {sys::kTrustNotSignatureValid, 0};
        return true;
    };

    // Each of the three signatures verifies, so the marks on three elements and the one on the
    // chain are cleared, which makes 4 corrections.
    const Ptr<ICertificateChain> whole = Build(leaf_, {ca_, root_}).at(0);
    EXPECT_EQ(Status(whole), ChainStatus{});
    EXPECT_EQ(Element(whole, 2)->IsSelfSigned(), vyr::sOK);
    EXPECT_TRUE(host_.Traced("Chains trust statuses after 4 corrections."));

    // The top is checked against its own key, which did not sign it.
    const Ptr<ICertificateChain> partial = Build(leaf_, {ca_}).at(0);
    // The leaf is cleared with the CA's key. The chain keeps its mark as long as one of its
    // elements does.
    EXPECT_EQ(Status(Element(partial, 0)), ChainStatus{});
    EXPECT_EQ(Status(Element(partial, 1)), ChainStatus{ChainError::NotSignatureValid});
    EXPECT_EQ(Status(partial), ChainStatus{ChainError::NotSignatureValid});
}

TEST_F(SystemChains, AreBuiltForACertificateOfTheOtherProvider)
{
    Ptr<ICertificate> foreign;
    ASSERT_EQ(common::CreateNewCertificate(nullptr, leaf_, foreign.put()), vyr::sOK);
    Ptr<ICertificateChains> chains;
    EXPECT_EQ(CreateCertificateChainBuilder(nullptr)->BuildChainWithSystemStore(
                  foreign.get(), nullptr, TimeValue(0), ChainType::Content, false, chains.put()),
              vyr::sOK);
    // A collection built by the system cannot be extended.
    EXPECT_EQ(chains->AddChain(Wrap({}).get()), vyr::errNotSupported);
}

TEST_F(SystemChains, ShareTheLowErrorBitsWithTheSystemAndKeepTheRest)
{
    // Both values have a bit above the low 32, which the system's record has no room for.
    const ChainStatus status{ChainErrors(0x1'0000'0004), ChainInfos(0x1'0000'0001)};
    for (const Ptr<ICertificateChain>& chain : {Build(leaf_, {ca_}).at(0), Wrap({leaf_, ca_})})
    {
        const Ptr<ICertificateInChain> element = Element(chain, 1);
        chain->SetChainStatusFlags(status);
        element->SetStatusFlags(status);
        // The chain keeps the errors in full, but of the information bits only ExtendedValidation
        // comes back. The element returns both parts unchanged.
        EXPECT_EQ(Status(chain), (ChainStatus{status.errors, ChainInfo::ExtendedValidation}));

        const sys::SimpleChain& record =
            *vyr::QueryInterfaceOrThrow<IInternalCertificateChain>(chain)->GetSimpleChain();
        EXPECT_EQ(record.status.errors, sys::kTrustRevoked);
        EXPECT_EQ(record.elements[1]->status.errors, sys::kTrustRevoked);
        EXPECT_EQ(Status(element), status);
    }
}

TEST_F(SystemChains, LeaveTheirElementsUsableWhenTheyAreGone)
{
    // The loop holds only the elements; the chains they were taken from are temporaries without a
    // name. An element must therefore keep alive whatever its own calls rely on.
    for (const auto& element : {Element(Build(leaf_, {ca_}).at(0), 1), Element(Wrap({leaf_, ca_}), 1)})
    {
        element->SetStatusFlags({ChainError::Cyclic});
        EXPECT_EQ(Status(element), ChainStatus{ChainError::Cyclic});
        EXPECT_EQ(element->IsSelfSigned(), vyr::sFalse);
    }
}

TEST_F(SystemChains, AssembledByTheModuleGrowAndAreDuplicatedInPart)
{
    Ptr<ICertificateChains> collection;
    ASSERT_EQ(provider_->WrapExistingChains({}, ChainsOrigin::Own, collection.put()), vyr::sOK);
    Ptr<ICertificateChain> chain;
    ASSERT_EQ(collection->CreateChain(chain.put()), vyr::sOK);
    EXPECT_EQ(Status(chain), ChainStatus{ChainError::PartialChain});
    EXPECT_EQ(chain->GetLastCertificate(), nullptr);

    EXPECT_EQ(chain->AddNewCertificate(leaf_, Duplicates::Refuse), vyr::sOK);
    EXPECT_EQ(chain->AddNewCertificate(ca_, Duplicates::Refuse), vyr::sOK);
    // The refusal leaves the chain as it was, with the CA still last.
    EXPECT_EQ(chain->AddNewCertificate(leaf_, Duplicates::Refuse), vyr::errFound);
    EXPECT_EQ(Body(*chain->GetLastCertificate()), ca_);

    chain->SetChainStatusFlags({ChainError::InvalidName | ChainError::Cyclic, ChainInfo::TrustedByQel});
    Element(chain, 0)->SetStatusFlags({ChainError::Cyclic});
    Ptr<ICertificateChain> duplicate;
    ASSERT_EQ(chain->PartiallyDuplicate(1, duplicate.put()), vyr::sOK);
    // Clearing the original after the copy shows that the duplicate has element statuses of its
    // own. Its chain status is taken over whole, although just one of the two elements was copied.
    Element(chain, 0)->SetStatusFlags({});

    EXPECT_EQ(Status(duplicate), Status(chain));
    EXPECT_EQ(Status(Element(duplicate, 0)), ChainStatus{ChainError::Cyclic});
    Ptr<ICertificateInChain> beyond;
    EXPECT_EQ(duplicate->GetCertificate(1, beyond.put()), vyr::errOutOfRange);
}

TEST_F(SystemChains, EndInASystemRootOnlyWithAVendorsKey)
{
    const Ptr<ICertificateChain> chain = Wrap({leaf_, ca_, root_});
    // A configured root is enough for the content policy but not for this check, which wants a
    // vendor's root.
    trust_.AddRoot(root_);
    EXPECT_EQ(provider_->IsSystemRoot(chain.get()), ProviderResult::Untrusted);
    EXPECT_EQ(provider_->IsSystemRoot(Wrap({}).get()), ProviderResult::Untrusted);
    trust_.AddVendorRoot(root_);
    EXPECT_EQ(provider_->IsSystemRoot(chain.get()), vyr::sOK);
    EXPECT_EQ(Judge(chain, ChainPolicy::SystemRoot), vyr::sOK);
}

TEST_F(SystemChains, OfTheVendorsOwnGetASecondChanceForApplicationRoots)
{
    // Accepts a chain only when the flag for application roots is passed, so a success proves that
    // the module asked with that flag. The verdict is in the status; returning true merely says
    // that the check was carried out.
    functions_.CertVerifyCertificateChainPolicy = [](uint32_t, auto, const sys::PolicyParameters* parameters,
                                                     sys::PolicyStatus* status) {
        status->error = parameters->flags == sys::kPolicyAllowApplicationRoot ? 0 : sys::kErrorUntrustedRoot;
        return true;
    };
    const auto judge = [&](const std::string& organization) {
        return provider_->IsSystemRoot(Wrap({IssueSelfSigned({"/O=" + organization}).der}).get());
    };
    // The organization has to match in full: neither a longer name that begins the same way nor
    // one with a different letter gets the second chance.
    EXPECT_EQ(judge("Microsoft Corporation"), vyr::sOK);
    EXPECT_EQ(judge("Microsoft Corporation Fans"), ProviderResult::Untrusted);
    EXPECT_EQ(judge("Macrosoft Corporation"), ProviderResult::Untrusted);
}

TEST_F(SystemChains, FailTheCurveCheckWhenAnEllipticCurveLinkDoesNotVerify)
{
    const auto root = IssueSelfSigned({"/CN=Root", {kCa}});
    // No root is configured here, so this success shows that the policy looks at the links and not
    // at trust in the root. In the next chain the root's key did not sign the leaf.
    EXPECT_EQ(Judge(Wrap({Issue({"/CN=Leaf"}, root).der, root.der}), ChainPolicy::Cve_2020_0601), vyr::sOK);
    EXPECT_EQ(Judge(Wrap({leaf_, root.der}), ChainPolicy::Cve_2020_0601), ProviderResult::Untrusted);
}

} // namespace
} // namespace crypto::crypto_provider::winapi
