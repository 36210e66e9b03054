/*
 * Feeds TLS certificates from fixtures to the chain verifier and checks which chains come back
 * without errors. Run loads the named certificates, clears the results of the previous run and
 * passes one Caller both directly and as the result handler. GoodChain and Reported then read what
 * that Caller has collected, so they describe the latest run only. The revocation container, the
 * clock and the caller's anchors are set before a run and decide its outcome.
 */
#include "service_test.h"

#include <crypto/chain_verifier/certificate_chain_verifier_with_qel.h>
#include <host/host_name_converter.h>

namespace test {
namespace {

using namespace crypto::chain_verifier;
using namespace crypto::crypto_provider;
using Result = ExternalChainVerificationResult;

struct Caller : vyr::Implements<IChainVerificationResultHandler, crypto::chain_verifier::ITrustedCertificateProvider>
{
    // Each chain is copied into the list, so a test can inspect it after the verifier has
    // returned.
    vyr::result_t OnChainVerificationResult(const Result& result) override
    {
        results.push_back(result);
        return vyr::sOK;
    }

    // The certificate whose parents are wanted is ignored: every query gets the same list, which
    // is empty until a test adds an anchor.
    vyr::result_t FindParentCertificates(vyr::ByteRange, CertificateBodies& parents) override
    {
        parents = anchors;
        return vyr::sOK;
    }

    CertificateBodies anchors;
    std::vector<Result> results;
};

class QelChain : public QelServiceTest
{
protected:
    QelChain()
    {
        // A fixed clock keeps the verdicts independent of the day on which the tests run.
        host_.GetClock().Set(*host::ParseTime("2025-01-01T00:00:00Z"));
        host_.GetLocator().Register<IHostNameConverter>(host::CreateHostNameConverter());
        // Run asks for kRequired, and with that option a verifier cannot be created while no
        // container is registered.
        UseContainer("nothing-revoked.rdb");
    }

    vyr::result_t Run(const std::vector<std::string>& names, const char* hostName = "example.test")
    {
        std::vector<Bytes> bodies;
        for (const std::string& name : names)
            bodies.push_back(Fixture(name));
        caller_->results.clear();
        return host_.Create<ICertificateChainVerifierWithQel>(kCertificateChainVerifierWithQelClassId)
            ->VerifyCertificateChainWithQel(KeyPurpose::ServerAuth, {bodies.begin(), bodies.end()}, kClass, kRequired,
                                            kCodeSign, caller_.get(), hostName, policy_, handler_);
    }

    /// The one chain without errors, if there is any.
    std::optional<Result> GoodChain(const std::vector<std::string>& names, const char* hostName = "example.test")
    {
        EXPECT_EQ(Run(names, hostName), vyr::sOK);
        EXPECT_FALSE(caller_->results.empty());
        for (const Result& result : caller_->results)
        {
            if (result.status.errors.Empty())
                return result;
        }
        return std::nullopt;
    }

    bool Reported(ChainError error) const
    {
        return std::any_of(caller_->results.begin(), caller_->results.end(),
                           [&](const Result& result) { return result.status.errors.Has(error); });
    }

    vyr::intrusive_ptr<Caller> caller_ = vyr::MakeObject<Caller>();
    // Held apart from caller_ so that a test can pass a null handler and still have the Caller.
    vyr::intrusive_ptr<IChainVerificationResultHandler> handler_ = caller_;
    ChainValidationPolicy policy_ = ChainValidationPolicy::Default;
};

TEST_F(QelChain, ACrossSignedCertificateIsAnAnchor)
{
    const auto chain = GoodChain({"tls-leaf.der", "tls-ca-crossed.der"});
    ASSERT_TRUE(chain);
    EXPECT_TRUE(chain->status.infos.Has(ChainInfo::TrustedByQel));
    ASSERT_EQ(chain->certificates.size(), 2u);
    EXPECT_EQ(chain->certificates[0].certificate, vyr::ToBytes(Fixture("tls-leaf.der")));
    // The leaf has no flags of its own; it is accepted because its issuer, next in the chain, has
    // 0x2B.
    EXPECT_EQ(chain->certificates[0].qelFlags.Bits(), 0u);
    EXPECT_EQ(chain->certificates[1].qelFlags.Bits(), 0x2Bu);

    EXPECT_TRUE(GoodChain({"tls-leaf-crossed.der"}));
    // The caller offers no anchors here, so a chain without a cross-signed certificate has nothing
    // to end in.
    EXPECT_FALSE(GoodChain({"tls-leaf.der", "tls-ca.der"}));
    // A trusted certificate vouches only for what it has issued.
    EXPECT_FALSE(GoodChain({"tls-leaf.der", "tls-leaf-crossed.der"}));
}

TEST_F(QelChain, TheUsualChecksStillApply)
{
    EXPECT_FALSE(GoodChain({"tls-leaf.der", "tls-ca-crossed.der"}, "other.test"));
    EXPECT_TRUE(Reported(ChainError::InvalidName));

    host_.GetClock().Set(*host::ParseTime("2041-01-01T00:00:00Z"));
    EXPECT_FALSE(GoodChain({"tls-leaf-crossed.der"}));
    EXPECT_TRUE(Reported(ChainError::NotTimeValid));
}

TEST_F(QelChain, ACrossSignatureThatDoesNotHoldSpoilsAChainToTheCallersRoot)
{
    caller_->anchors.push_back(vyr::ToBytes(Fixture("tls-root.der")));
    EXPECT_TRUE(GoodChain({"tls-leaf.der", "tls-ca.der"}));
    EXPECT_FALSE(GoodChain({"tls-leaf.der", "tls-ca-stranger.der"}));
    EXPECT_TRUE(Reported(ChainError::UntrustedByQel));
    // An empty GoodChain could be due to any error, so the next line pins down which one was
    // reported.
    EXPECT_FALSE(GoodChain({"tls-leaf-renamed.der", "tls-ca-crossed.der"}, "other.test"));
    EXPECT_TRUE(Reported(ChainError::UntrustedByQel));

    // The same two certificates form a good chain with nothing-revoked.rdb, so only the new
    // container can make the difference.
    UseContainer("signer-revoked.rdb");
    EXPECT_FALSE(GoodChain({"tls-leaf.der", "tls-ca-crossed.der"}));
    EXPECT_TRUE(Reported(ChainError::UntrustedByQel));
}

TEST_F(QelChain, FailsBeforeAnyChainIsReported)
{
    EXPECT_EQ(Run({}), vyr::errInvalidArgument);
    EXPECT_EQ(Run({"tls-leaf.der", "tls-ca-incomplete.der"}), vyr::errNotFound);
    handler_.reset();
    EXPECT_EQ(Run({"tls-leaf-crossed.der"}), vyr::errInvalidArgument);
    // The handler is still null here, yet the code is no longer errInvalidArgument: the policy is
    // judged before the handler.
    policy_ = static_cast<ChainValidationPolicy>(1);
    EXPECT_EQ(Run({"tls-leaf-crossed.der"}), vyr::errNotSupported);
}

} // namespace
} // namespace test
