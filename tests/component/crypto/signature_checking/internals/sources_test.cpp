#include "signature_provider/details/certificate_hints.h"
#include "signature_provider/objects_creator.h"
#include "signature_provider/system_certificates_store/certificate_enumeration.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/test_host.h>
#include <support/trust_settings.h>
#include <vyr/query_interface.h>

namespace crypto::signature_checking::internal {
namespace {

struct Cloud : IWexCertificatesStore
{
    vyr::result_t GetCertificateStatusFromWex(const reputation::Sha1Thumbprint* thumbprint,
                                              const reputation::PublicKeyDigest* publicKey, TimeValue,
                                              CertificateStatusResult& result) override
    {
        asked += thumbprint ? "a thumbprint" : test::ToHex(*publicKey);
        result = {.result = status,
                  .ttl = 5,
                  .verdictSource = thumbprint ? VerdictSource::Thumbprint : VerdictSource::PublicKey};
        return vyr::sOK;
    }

    CertificateStatus status = CertificateStatus::Trusted;
    std::string asked;
};

struct CertificateChecker : testing::Test
{
    const std::shared_ptr<Cloud> cloud = std::make_shared<Cloud>();
    IObjectsCreator& creator = GetObjectsCreator();
    const StatusCaches caches{creator.CreateCertificateStatusCache(nullptr),
                              creator.CreateCertificateStatusCache(nullptr)};
    const vyr::intrusive_ptr<crypto_provider::ICertificateChecker> checker =
        creator.CreateCertificateChecker({.wexCertificatesStore = cloud}, caches, FileFormat::Unknown);

    /// Always about the same certificate.
    CertificateStatus Ask(ChainType chainType, CertificateType certificateType) const
    {
        const reputation::Sha1Thumbprint thumbprint{};
        const CertificateCheckInfo query{.chainType = chainType,
                                         .certificateType = certificateType,
                                         .signingTime = TimeValue(1),
                                         .thumbprintHashType = HashType::Sha1,
                                         .certificateThumbprint = thumbprint};
        crypto_provider::ShortCertificateStatus answer;
        EXPECT_EQ(checker->GetCertificateStatus(&query, &answer), vyr::sOK);
        return answer.result;
    }

    CertificateHints TakeHints() const
    {
        CertificateStatuses statuses;
        caches.statusCache->TakeContent(&statuses);
        return ConvertStatusesToHints(std::move(statuses));
    }
};

TEST_F(CertificateChecker, AsksTheCloudAboutASignerThatAnEarlierChainShowedAsAnIssuer)
{
    cloud->status = CertificateStatus::Untrusted;
    EXPECT_EQ(Ask(ChainType::Content, CertificateType::Intermediate), CertificateStatus::Unknown);
    EXPECT_EQ(Ask(ChainType::Content, CertificateType::End), CertificateStatus::Untrusted);
    EXPECT_EQ(Ask(ChainType::Timestamp, CertificateType::End), CertificateStatus::Untrusted);
    EXPECT_EQ(cloud->asked, "a thumbprint");
    EXPECT_EQ(TakeHints().at(0).certificateType, CertificateType::End);
}

TEST_F(CertificateChecker, ACertificateOfAContentChainLeavesAHintWhereverElseItIsMet)
{
    Ask(ChainType::Timestamp, CertificateType::Intermediate);
    EXPECT_TRUE(TakeHints().empty());

    Ask(ChainType::Timestamp, CertificateType::Intermediate);
    Ask(ChainType::Content, CertificateType::Intermediate);
    EXPECT_EQ(TakeHints().size(), 1U);

    Ask(ChainType::Content, CertificateType::Intermediate);
    Ask(ChainType::Timestamp, CertificateType::End);
    EXPECT_EQ(TakeHints().size(), 1U);
}

TEST_F(CertificateChecker, AsksTheCloudAboutABareKeyByItsDigestAndOnlyOnce)
{
    const auto info = vyr::QueryInterfaceOrThrow<ICertificateCheckerInfo>(checker);
    CertificateStatusSource source{};
    EXPECT_EQ(info->GetLastCertificateStatusSourceType(&source), vyr::errNotFound);

    const test::Bytes key = test::ToBytes("abc");
    const CertificateCheckInfo query{
        .signingTime = TimeValue(1), .publicKeyType = PublicKeyType::Ecdsa, .certificatePublicKey = key};
    for (int round = 0; round < 2; ++round)
    {
        crypto_provider::ShortCertificateStatus answer;
        EXPECT_EQ(checker->GetCertificateStatus(&query, &answer), vyr::sOK);
        EXPECT_EQ(answer.result, CertificateStatus::Trusted);
        EXPECT_EQ(answer.ttl, 5U);
    }
    EXPECT_EQ(cloud->asked, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    CertificateStatuses kept;
    caches.wexFallbackList->TakeContent(&kept);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(test::ToHex(kept[0].serializedCertificateId), "010000000300000003000000616263");
}

TEST(CertificateStore, GathersItsLocationsAndCanBeDumped)
{
    const test::TrustSettings trust;
    test::WriteFile(trust.StoreFolder("machine/Signers") + "/a.der", test::PkiCertificate("rsa"));
    test::WriteFile(trust.StoreFolder("group-policy/Signers") + "/b.der", test::PkiCertificate("ec"));
    test::WriteFile(trust.StoreFolder("user/Signers") + "/c.der", test::PkiCertificate("stranger"));
    const test::TestHost host;
    const auto tracer = vyr::GetInterface<vyr::ITracer>(host.Locator());

    windows::OpenedStore store;
    for (const char16_t* name : {u"Absent", u"../user/Signers"})
        EXPECT_EQ(windows::CertificateStoreHelper::OpenStore(tracer.get(), name, store), errCannotOpenStore);
    ASSERT_EQ(windows::CertificateStoreHelper::OpenStore(tracer.get(), u"Signers", store), vyr::sOK);
    windows::EnumerateCertificates(tracer.get(), store.collection, nullptr);
    for (const char* text : {"Certificate #1", "  Thumbprint: Size:20, Data [0x", "  Simple    : 'Example RSA Signer'",
                             "Total certificates: 2", "CRYPT_E_NOT_FOUND"})
        EXPECT_TRUE(host.Traced(text)) << text << '\n' << host.Trace();
}

} // namespace
} // namespace crypto::signature_checking::internal
