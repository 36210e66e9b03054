/*
 * Runs the provider's file signature checks against fakes that answer from the fixture's own
 * members. A test calls PretendToCheckFiles, sets answer_ or edits signer_, and then looks at what
 * Verify returns and what result_ reports. The fakes count open trust states in openStates_, which
 * shows how long a result keeps its state alive. The first test leaves the system's functions in
 * place.
 */
#include "provider_test_base.h"

#include "winapi/chain_base.h"

#include <support/bytes.h>

namespace crypto::crypto_provider::winapi {
namespace {

/// A SignerInfo whose one signed attribute is the signing time 2021-01-01.
const test::Bytes kCounterSignature =
    test::FromHex("303d 020101 3005 3000 020101 3007 06052b0e03021a"
                  "a01e 301c 06092a864886f70d010905 310f 170d 3231303130313030303030305a"
                  "3005 06032a0304 040100");

/// Stands in for a system that can check files.
class FileVerification : public ProviderTestBase
{
protected:
    // The fakes are lambdas without captures, so they reach the fixture through this static
    // pointer, set anew for each test's fixture.
    FileVerification() { self_ = this; }

    void PretendToCheckFiles()
    {
        functions_.WinVerifyTrust = [](void*, const sys::Guid*, sys::TrustRequest* request) {
            // One function opens and closes states, so the action comes first. Anything but a
            // close counts as an open, even when answer_ is an error, so a caller that skips the
            // close after a failure leaves openStates_ above 0.
            if (request->stateAction == sys::kStateClose)
            {
                --self_->openStates_;
                return 0U;
            }
            ++self_->openStates_;
            self_->providerFlags_ = request->providerFlags;
            if (request->catalogMember)
                self_->memberTag_ = request->catalogMember->memberTag;
            // The fixture's address serves only as a token: the fakes pass it on as ProviderData
            // without reading through it, and the signer is signer_ whatever the arguments.
            request->state = reinterpret_cast<sys::TrustState*>(self_);
            return self_->answer_;
        };
        functions_.WTHelperProvDataFromStateData = [](auto state) {
            return reinterpret_cast<sys::ProviderData*>(state);
        };
        functions_.WTHelperGetProvSignerFromChain = [](auto...) -> const sys::ProviderSigner* {
            return &self_->signer_;
        };
    }

    static CertContextHolder Decode(const char* name)
    {
        const test::Bytes der = PkiCertificate(name);
        return CertContextHolder(api::CertCreateCertificateContext(sys::kX509Encoding, der.data(), der.size()));
    }

    vyr::result_t Verify(bool allowNetwork = false)
    {
        return provider_->VerifyFileSignature({u"/proc/self/exe"}, allowNetwork, result_.put());
    }

    static inline FileVerification* self_;
    uint32_t answer_ = 0;
    int openStates_ = 0;
    uint32_t providerFlags_ = 0;
    std::u16string memberTag_;

    // Members are initialised in this order and the later ones point into the earlier ones, so
    // certificates come before chains, and chains before signer_.
    const CertContextHolder leaf_ = Decode("rsa");
    const CertContextHolder ca_ = Decode("ca");
    const CertContextHolder tsa_ = Decode("tsa");
    sys::ChainElement leafElement_{.status = {sys::kTrustNotTimeValid, 0}};
    const sys::ChainContext chainContext_{.status = {sys::kTrustPartialChain, 0}};
    const sys::ProviderCertificate signerChain_[2] = {{leaf_.get(), &leafElement_}, {ca_.get()}};
    const sys::ProviderCertificate counterSignerChain_{tsa_.get()};
    const sys::ProviderSigner counterSigner_{Year(2023).count(), 1, &counterSignerChain_};
    sys::SignerInfo signerInfo_;
    sys::ProviderSigner signer_{0, 2, signerChain_, &signerInfo_, 1, &counterSigner_, &chainContext_};
    // Declared last and so destroyed first, while the signer data and the fakes that its release
    // calls are still in place.
    Ptr<IFileVerificationResult> result_;
};

TEST_F(FileVerification, TheTrustLayerLeavesEveryFileUnsigned)
{
    EXPECT_EQ(Verify(), ProviderResult::NotSigned);
    EXPECT_EQ(provider_->VerifyFileSignature({u"/absent"}, false, result_.put()), ProviderResult::FileNotAccessible);
    EXPECT_FALSE(result_);
}

TEST_F(FileVerification, PresentsTheSystemsChainsForAsLongAsAnyOfThemIsHeld)
{
    PretendToCheckFiles();
    answer_ = sys::kErrorUntrustedRoot;
    ASSERT_EQ(Verify(), ProviderResult::Untrusted);
    // With the network allowed, the signing time test sees 0x10 instead, so 0x1000 is the bit that
    // depends on allowNetwork.
    EXPECT_EQ(providerFlags_, 0x1010U);

    Ptr<ICertificateChain> chain;
    ASSERT_EQ(result_->GetCounterSignatureChain(chain.put()), vyr::sOK);
    EXPECT_EQ(Body(*Element(chain, 0)), PkiCertificate("tsa"));
    ASSERT_EQ(result_->GetCertificateChain(chain.put()), vyr::sOK);
    EXPECT_EQ(Status(chain), ChainStatus{ChainError::PartialChain});
    EXPECT_EQ(Status(Element(chain, 0)), ChainStatus{ChainError::NotTimeValid});

    const ChainStatus status{ChainError::InvalidName, ChainInfos(1)};
    chain->SetChainStatusFlags(status);
    EXPECT_EQ(Status(chain), status);
    // The write goes through to the system's own structure: leafElement_ started as
    // kTrustNotTimeValid and now reads 0.
    Element(chain, 0)->SetStatusFlags({});
    EXPECT_EQ(leafElement_.status.errors, 0U);

    trust_.AddVendorRoot(PkiCertificate("ca"));
    EXPECT_EQ(provider_->IsSystemRoot(chain.get()), vyr::sOK);

    // A single element must keep the trust state open after the chain and the result are gone.
    Ptr<ICertificateInChain> last = Element(chain, 1);
    chain.reset();
    result_.reset();
    EXPECT_EQ(openStates_, 1);
    last.reset();
    EXPECT_EQ(openStates_, 0);
}

TEST_F(FileVerification, TakesTheSigningTimeFromTheCounterSignatureFirst)
{
    PretendToCheckFiles();
    ASSERT_EQ(Verify(/*allowNetwork=*/true), vyr::sOK);
    EXPECT_EQ(providerFlags_, 0x10U);

    TimeValue time(0);
    EXPECT_EQ(result_->GetSigningTime(&time), vyr::sOK);
    EXPECT_EQ(time.count(), Year(2023).count());

    // This PKCS #9 counter signature attribute carries 2021, which wins over the 2023 of
    // counterSigner_. The same result_ sees it, as the signer's data is read at each call.
    sys::Blob value{kCounterSignature.data(), kCounterSignature.size()};
    sys::Attribute attribute{"1.2.840.113549.1.9.6", 1, &value};
    signerInfo_.unauthenticated = {1, &attribute};
    EXPECT_EQ(result_->GetSigningTime(&time), vyr::sOK);
    EXPECT_EQ(time.count(), Year(2021).count());

    // One byte short, the value cannot be decoded. That is an error, not a reason to fall back to
    // 2023, and so is an attribute without values.
    --value.size;
    EXPECT_EQ(result_->GetSigningTime(&time), ProviderResult::UnknownError);
    attribute = {attribute.type};
    EXPECT_EQ(result_->GetSigningTime(&time), ProviderResult::UnknownError);

    // With the attribute and the counter signer both gone there is no time to find, whereas a
    // missing SignerInfo is an encoding error.
    signerInfo_ = {};
    signer_.counterSignerCount = 0;
    EXPECT_EQ(result_->GetSigningTime(&time), vyr::errNotFound);
    signer_.signerInfo = nullptr;
    EXPECT_EQ(result_->GetSigningTime(&time), ProviderResult::EncodingError);
}

TEST_F(FileVerification, WithoutAResultObjectNothingSucceedsAndNoStateStaysOpen)
{
    PretendToCheckFiles();
    // A signer without certificates gives no result object, so even the answer 0 has to end in an
    // error.
    signer_.certificateCount = 0;
    Ptr<ICatalogueVerifier> catalogues;
    ASSERT_EQ(provider_->GetCatalogueVerifier(catalogues.put()), vyr::sOK);

    const struct
    {
        uint32_t answer;
        vyr::result_t embedded;
        vyr::result_t byCatalogue;
    } cases[] = {
        {0, vyr::errUnspecified, vyr::errUnspecified},
        {0x800B0100, ProviderResult::NotSigned, ProviderResult::NotSigned},
        {sys::kErrorFileUnreadable, ProviderResult::FileNotAccessible, vyr::errAccessDenied},
    };
    for (const auto& c : cases)
    {
        answer_ = c.answer;
        EXPECT_EQ(Verify(), c.embedded);
        EXPECT_FALSE(result_);
        EXPECT_EQ(catalogues->VerifyHashByCatalog({u"file"}, test::FromHex("0AFF"), u"a.cat", result_.put()),
                  c.byCatalogue);
        EXPECT_FALSE(result_);
        // Each round opens one state for the file and one for the catalogue, and both must be
        // closed although no result was handed out.
        EXPECT_EQ(openStates_, 0);
    }
    EXPECT_EQ(memberTag_, u"0aff");
}

} // namespace
} // namespace crypto::crypto_provider::winapi
