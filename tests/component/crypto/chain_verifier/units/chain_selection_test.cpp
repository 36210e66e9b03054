/*
 * Tests how candidate chains are built from presented certificates, how a chain status becomes a
 * result code, and how the collector picks one result among several. The fixture issues real
 * certificates and keeps them leaf first in a shared list, which the enumerator turns into chains
 * and the collector tests wrap directly. A test therefore has to present its certificates before
 * it enumerates, and may then edit their statuses in place to steer the next run.
 */
#include "chain_verifier/candidate_chain_enumerator.h"
#include "chain_verifier/chain_status_map.h"
#include "chain_verifier/result_collector.h"

#include <gtest/gtest.h>
#include <support/certificate_factory.h>
#include <support/test_host.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

using enum ChainError;

TEST(ChainStatusMap, GivesTheCodeOfTheMostSevereError)
{
    // The length matters as well as the errors: a clean status gives 0 for one certificate but an
    // error for none. When errors are combined one of them decides, so WeakSignature gives
    // 0x80080003 alone and 0x80010002 together with RevocationStatusUnknown.
    const struct
    {
        ChainStatus status;
        std::size_t length;
        std::uint32_t code;
    } cases[] = {
        {{}, 1, 0},
        {{}, 0, 0x80080001},
        {{{}, ChainInfo::ExtendedValidation}, 2, 0x00100000},
        {{WeakSignature, ChainInfo::ExtendedValidation}, 2, 0x80080003},
        {{WeakSignature | RevocationStatusUnknown}, 2, 0x80010002},
        {{OfflineRevocation | InconsistentCaBits}, 2, 0x80020002},
        {{NotTimeValid | Revoked}, 2, 0x80040001},
        {{Revoked | UntrustedRoot}, 2, 0x80020003},
        {{UntrustedRoot}, 1, 0x80020004},
        {{UntrustedRoot | PartialChain}, 1, 0x80020001},
        {{UntrustedByQel}, 2, 0x80080001},
    };
    for (const auto& test : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(MapChainStatusToResult(test.status, test.length)), test.code);
    // Walks all 64 bits, named or not, and stops when the shift pushes the last one out. An error
    // bit without a name must not pass as trusted either.
    for (std::uint64_t bit = 1; bit != 0; bit <<= 1)
        EXPECT_FALSE(IsTrusted(MapChainStatusToResult({ChainErrors(bit)}, 2))) << bit;
}

class ChainSelection : public testing::Test
{
protected:
    void Present(const test::Certificate& certificate)
    {
        VYR_CHECK_RESULT(AppendPresentedCertificate(nullptr, *provider_, certificate.der, presented_));
    }

    /// A leaf under `levels` issuers, each of which is presented as `width` certificates with the same key.
    void PresentLadder(int levels, int width)
    {
        // This root is not presented, so a full chain has levels + 1 certificates and ends below
        // it.
        test::Certificate issuer = test::IssueSelfSigned({"/CN=Absent"});
        for (int level = 0; level < levels; ++level)
        {
            test::CertificateRequest request{"/CN=" + std::to_string(level), {}, test::MakeEcKey()};
            // A copy is needed because the loop below overwrites issuer, while all certificates of
            // one level must be signed by the same one above. The last of them signs the next
            // level, and since they share a key, each of them fits as its issuer.
            const test::Certificate above = issuer;
            for (; request.serialNumber <= width; ++request.serialNumber)
                Present(issuer = Issue(request, above));
        }
        Present(Issue({"/CN=Leaf"}, issuer));
        // Issued from the top down but wanted leaf first: index 0 becomes the leaf and, at width
        // 1, index 2 the certificate two steps above it.
        std::reverse(presented_.begin(), presented_.end());
    }

    /// The sizes of the chains, when time runs out after `checks` signatures.
    std::vector<std::size_t> Enumerate(int checks = INT_MAX)
    {
        vyr::vector_t<InternalCertificatesChain> chains;
        // The callback counts down its own copy of the limit: with 5, five calls say there is time
        // left and the sixth says there is none.
        CandidateChainEnumerator enumerator(nullptr, crypto_provider::openssl::CreateDigestVerifier(nullptr),
                                            [&] { return checks-- <= 0; });
        VYR_CHECK_RESULT(enumerator.Enumerate(*provider_, presented_, chains));
        std::vector<std::size_t> sizes;
        for (const InternalCertificatesChain& chain : chains)
            sizes.push_back(chain.certificates.size());
        status_ = chains.front().status;
        return sizes;
    }

    using Sizes = std::vector<std::size_t>;

    // Must stay above the provider, which is created from this host's context.
    test::TestHost host_;
    vyr::intrusive_ptr<ICryptoProvider> provider_ = crypto_provider::uefi::CreateCryptoProvider(host_.Context());
    ChainElements presented_;
    ChainStatus status_;
};

TEST_F(ChainSelection, EnumerationEndsAtTenCertificatesOrADecidedOne)
{
    // Eleven certificates are presented, so the limit cuts the chain at ten. A trusted mark at
    // index 2 then ends it at three, and an untrusted mark on the leaf ends it at one although the
    // other mark is still there.
    PresentLadder(10, 1);
    EXPECT_EQ(Enumerate(), Sizes{10});
    presented_[2].status.infos = ChainInfo::TrustedByQel;
    EXPECT_EQ(Enumerate(), Sizes{3});
    EXPECT_EQ(status_, presented_[2].status);
    presented_[0].status.errors = UntrustedByQel;
    EXPECT_EQ(Enumerate(), Sizes{1});
}

TEST_F(ChainSelection, EnumerationEndsAtAThousandChainsOrTheDeadline)
{
    // Three levels of eleven interchangeable issuers allow 11 * 11 * 11 = 1331 chains of four,
    // enough to pass the limit of 1000.
    PresentLadder(3, 11);
    EXPECT_EQ(Enumerate(), Sizes(1000, 4));
    EXPECT_EQ(Enumerate(5), Sizes{2});
    EXPECT_EQ(Enumerate(0), Sizes{1});
}

TEST_F(ChainSelection, EnumerationDoesNotGoRoundACycle)
{
    // The self-signed A is only used for signing. The A that is presented has the same key but is
    // issued by B, so A and B are each other's issuer and the chain must stop at Leaf, B, A.
    const test::Certificate a = test::IssueSelfSigned({"/CN=A"});
    const test::Certificate b = Issue({"/CN=B"}, a);
    for (const test::Certificate& certificate : {Issue({"/CN=Leaf"}, b), b, Issue({"/CN=A", {}, a.key}, b)})
        Present(certificate);
    EXPECT_EQ(Enumerate(), Sizes{3});
}

TEST_F(ChainSelection, CollectorPrefersTheBetterRankAndThenTheFirst)
{
    const ChainStatus bestFirst[] = {
        {NotTimeNested, ChainInfo::ExtendedValidation},
        {WeakHygiene},
        {WeakSignature},
        {WeakSignature | OfflineRevocation},
        {Revoked},
        {UntrustedRoot | Revoked},
        {PartialChain | UntrustedRoot},
        {NotSignatureValid | PartialChain},
    };
    PresentLadder(0, 0);
    for (const ChainStatus& first : bestFirst)
    {
        for (const ChainStatus& second : bestFirst)
        {
            // Only the second result carries a policy, so an empty policy list shows that the
            // first was kept. The array runs from best to worst, which lets the addresses stand
            // for ranks; equal ranks must keep the first.
            const auto collector = vyr::MakeObject<ChainVerificationResultCollector>(nullptr, kMaxBuiltChains);
            collector->AcceptChainVerificationResult({presented_, first});
            collector->AcceptChainVerificationResult({presented_, second, {vyr::Bytes()}});
            EXPECT_EQ(collector->TakeResults().validPolicies.empty(), &first <= &second);
        }
    }
}

TEST_F(ChainSelection, CollectorCutsOffRepeatsAndAllBeyondItsLimit)
{
    PresentLadder(1, 1);
    const InternalCertificatesChain chain{presented_};
    const InternalCertificatesChain reversed{{presented_[1], presented_[0]}};
    // With a limit of 2, the chain and its reversal use up both places, so the third is reported
    // as built although it is new. Validated chains are remembered separately, which is why the
    // first chain is new again there.
    const auto collector = vyr::MakeObject<ChainVerificationResultCollector>(nullptr, 2U);
    EXPECT_FALSE(collector->HasChainAlreadyBeenBuilt(chain));
    EXPECT_TRUE(collector->HasChainAlreadyBeenBuilt(chain));
    EXPECT_FALSE(collector->HasChainAlreadyBeenBuilt(reversed));
    EXPECT_TRUE(collector->HasChainAlreadyBeenBuilt({{presented_[0]}}));
    EXPECT_FALSE(collector->HasChainAlreadyBeenValidated(chain));
    EXPECT_TRUE(collector->HasChainAlreadyBeenValidated(chain));
}

} // namespace
} // namespace crypto::chain_verifier
