// A provider over the real trust layer, whose functions a test may replace one by one.
#pragma once

#include "winapi/crypto_functions.h"

#include <gtest/gtest.h>
#include <internal/crypto_provider/crypto_provider.h>
#include <support/test_host.h>
#include <support/trust_settings.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

template <class I>
using Ptr = vyr::intrusive_ptr<I>;
using test::PkiCertificate;
using vyr::datetime::TimeValue;

// The provider calls the system through the table behind functions_, so a replacement also takes
// effect for a provider that already exists. Members of a derived fixture are destroyed before
// this class restores the table.
class ProviderTestBase : public testing::Test
{
protected:
    ~ProviderTestBase() override
    {
        // The provider goes first, so that calls made while it shuts down still meet the test's
        // replacements. Without the restore, they would stay in the shared table for the next
        // test.
        provider_.reset();
        functions_ = real_;
    }

    static TimeValue Year(int year) { return TimeValue(test::StartOfYear(year)); }

    // Replaced functions stay replaced, as only the provider is made anew.
    void RemakeProvider() { provider_ = CreateCryptoProvider(host_.Locator()); }

    Ptr<ICertificate> MakeCertificate(const test::Bytes& der)
    {
        Ptr<ICertificate> certificate;
        // ASSERT_ macros need a function that returns void, so the helpers that return a value use
        // EXPECT_, and a failure lets the test run on.
        EXPECT_EQ(provider_->CreateCertificate(der, certificate.put()), vyr::sOK);
        return certificate;
    }

    Ptr<ICertificateStore> MakeStore(const std::vector<test::Bytes>& bodies)
    {
        Ptr<ICertificateStore> store;
        EXPECT_EQ(provider_->CreateCertificateStore(store.put()), vyr::sOK);
        for (const test::Bytes& der : bodies)
            EXPECT_EQ(store->AddCertificate(MakeCertificate(der).get()), vyr::sOK);
        return store;
    }

    Ptr<ICertificateChain> Wrap(const std::vector<test::Bytes>& bodies, ChainStatus status = {})
    {
        Ptr<ICertificateChain> chain;
        EXPECT_EQ(provider_->WrapExistingChain({bodies.begin(), bodies.end()}, status, chain.put()), vyr::sOK);
        return chain;
    }

    static Ptr<ICertificateInChain> Element(const Ptr<ICertificateChain>& chain, uint32_t index)
    {
        Ptr<ICertificateInChain> element;
        EXPECT_EQ(chain->GetCertificate(index, element.put()), vyr::sOK);
        return element;
    }

    static test::Bytes Body(ICertificate& certificate)
    {
        vyr::ByteRange body;
        EXPECT_EQ(certificate.GetBody(&body), vyr::sOK);
        // The copy stays valid after the certificate is released, as in Body(*Element(chain, 0)).
        return {body.begin(), body.end()};
    }

    static ChainStatus Status(const Ptr<ICertificateChain>& chain)
    {
        ChainStatus status;
        EXPECT_EQ(chain->GetChainStatusFlags(&status), vyr::sOK);
        return status;
    }

    static ChainStatus Status(const Ptr<ICertificateInChain>& element)
    {
        ChainStatus status;
        EXPECT_EQ(element->GetStatusFlags(&status), vyr::sOK);
        return status;
    }

    CryptoFunctions& functions_ = *LoadCryptoFunctions();
    // Copied before a test can replace anything, so it must stay below functions_ and be filled at
    // construction.
    const CryptoFunctions real_ = functions_;
    test::TrustSettings trust_;
    test::TestHost host_;
    Ptr<ICryptoProvider> provider_ = CreateCryptoProvider(host_.Locator());
};

} // namespace crypto::crypto_provider::winapi
