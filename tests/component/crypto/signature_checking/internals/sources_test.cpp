/*
 * Puts the certificate checker between a recording cloud and a small database and checks which of
 * them answers a query and what the answer leaves behind. A query goes through the checker to its
 * caches and stores; the tests then take the caches' content as statuses or hints. Checkers built
 * in one test share the fixture's caches, so TakeHints() sees what either of them left. The last
 * test stands apart and dumps a system certificate store.
 */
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
        // No separator is written, so comparing the whole text also counts the questions: two by
        // thumbprint would give "a thumbprinta thumbprint". Without a thumbprint the key digest is
        // dereferenced and must be there.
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
    // Members are initialised in the order of declaration, so the cloud, the creator and the
    // caches have to stay above the checker that is built from them.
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

// The cloud would say Untrusted, but the query about an intermediate gives Unknown without asking
// it. That earlier result must not stand in for an answer about the signer, so the End query does
// ask. The timestamp query then repeats Untrusted without a second question.
TEST_F(CertificateChecker, AsksTheCloudAboutASignerThatAnEarlierChainShowedAsAnIssuer)
{
    cloud->status = CertificateStatus::Untrusted;
    EXPECT_EQ(Ask(ChainType::Content, CertificateType::Intermediate), CertificateStatus::Unknown);
    EXPECT_EQ(Ask(ChainType::Content, CertificateType::End), CertificateStatus::Untrusted);
    EXPECT_EQ(Ask(ChainType::Timestamp, CertificateType::End), CertificateStatus::Untrusted);
    EXPECT_EQ(cloud->asked, "a thumbprint");
    // The entry first made for an intermediate now carries the signer's type.
    EXPECT_EQ(TakeHints().at(0).certificateType, CertificateType::End);
}

// A certificate met in a timestamp's chain alone gives no hint. Met in both chains it gives
// exactly one, whichever chain came first, so a later query about the other chain must not undo
// the link to the content.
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
    // The first round reaches the cloud and the second is answered without it, yet both must give
    // the cloud's status and its ttl of 5.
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
    // Three little-endian 32-bit numbers come before the key: the second, 3, is the key type Ecdsa
    // and the third, 3, is the number of key bytes that follow, 61 62 63 for "abc".
    EXPECT_EQ(test::ToHex(kept[0].serializedCertificateId), "010000000300000003000000616263");
}

/// Trusts every certificate by its thumbprint and holds no key.
struct Database : cdb2::ILocalCertificatesStore
{
    vyr::result_t GetStatus(const cdb2::CertificatePublicKey&, cdb2::LocalCertificateStatus&) override
    {
        return vyr::errNotFound;
    }
    vyr::result_t GetStatus(const cdb2::CertificateThumbprint&, cdb2::LocalCertificateStatus& status) override
    {
        status.status = cdb2::LocalStatus::Trusted;
        return vyr::sOK;
    }
    vyr::result_t GetBaseVersion(std::uint64_t& version) override
    {
        version = 1;
        return vyr::sOK;
    }
    void Retire() override {}
};

TEST_F(CertificateChecker, TheKeyOfACertificateTheDatabaseTrustsLeavesAHintThatTheDatabaseConfirms)
{
    const auto withDatabase = GetObjectsCreator().CreateCertificateChecker(
        {.wexCertificatesStore = cloud, .localCertificatesStore = std::make_shared<Database>()}, caches,
        FileFormat::Unknown);
    const reputation::Sha1Thumbprint thumbprint{};
    const test::Bytes key = test::ToBytes("abc");
    // Carries both a thumbprint, which the database trusts, and a key, which it does not know. The
    // first decides the answer, the second gets a hint of its own.
    CertificateCheckInfo query{.chainType = ChainType::Timestamp,
                               .certificateType = CertificateType::End,
                               .thumbprintHashType = HashType::Sha1,
                               .certificateThumbprint = thumbprint,
                               .publicKeyType = PublicKeyType::Ecdsa,
                               .certificatePublicKey = key};
    crypto_provider::ShortCertificateStatus answer;
    // Met first in a timestamp's chain, then in the content's, where the cache answers.
    for (const ChainType chainType : {ChainType::Timestamp, ChainType::Content})
    {
        query.chainType = chainType;
        EXPECT_EQ(withDatabase->GetCertificateStatus(&query, &answer), vyr::sOK);
        EXPECT_EQ(answer.result, CertificateStatus::Trusted);
    }
    const CertificateHints hints = TakeHints();
    ASSERT_EQ(hints.size(), 2U);
    EXPECT_EQ(test::ToHex(hints[1].serializedCertificateId), "010000000300000003000000616263");
    EXPECT_EQ(hints[1].certificateStatusSource, CertificateStatusSource::CertDb);
    // The certificate was trusted, but this hint is about its key, and for that the database had
    // no record.
    EXPECT_EQ(hints[1].certificateStatus, CertificateStatus::Unknown);

    // Which the database alone answers, with a record or without one.
    const CertificateCheckInfo byKey{.publicKeyType = PublicKeyType::Ecdsa, .certificatePublicKey = key};
    const auto info = vyr::QueryInterfaceOrThrow<ICertificateCheckerInfo>(withDatabase);
    // Starts as Trusted so that the comparison with an empty result proves that the call overwrote
    // it.
    CertificateStatusResult fromDatabase{.result = CertificateStatus::Trusted};
    EXPECT_EQ(info->GetKeyStatusFromDatabase(&byKey, &fromDatabase), vyr::sOK);
    EXPECT_EQ(fromDatabase, CertificateStatusResult{});
    EXPECT_EQ(hints[1].verdictSource, fromDatabase.verdictSource);
    // The fixture's checker has no database, and sFalse keeps that apart from a database without a
    // record, which gave sOK above.
    EXPECT_EQ(
        vyr::QueryInterfaceOrThrow<ICertificateCheckerInfo>(checker)->GetKeyStatusFromDatabase(&byKey, &fromDatabase),
        vyr::sFalse);
    EXPECT_EQ(cloud->asked, "");
}

// The store named Signers is put together from the machine and the group policy folders. The
// user's folder holds a third certificate that must not get in, which the total of 2 confirms.
TEST(CertificateStore, GathersItsLocationsAndCanBeDumped)
{
    const test::TrustSettings trust;
    test::WriteFile(trust.StoreFolder("machine/Signers") + "/a.der", test::PkiCertificate("rsa"));
    test::WriteFile(trust.StoreFolder("group-policy/Signers") + "/b.der", test::PkiCertificate("ec"));
    test::WriteFile(trust.StoreFolder("user/Signers") + "/c.der", test::PkiCertificate("stranger"));
    const test::TestHost host;
    const auto tracer = vyr::GetInterface<vyr::ITracer>(host.Locator());

    windows::OpenedStore store;
    // The first name has no folder. The second leads to a folder that exists, but by climbing out
    // of its location, and is refused with the same code.
    for (const char16_t* name : {u"Absent", u"../user/Signers"})
        EXPECT_EQ(windows::CertificateStoreHelper::OpenStore(tracer.get(), name, store), errCannotOpenStore);
    ASSERT_EQ(windows::CertificateStoreHelper::OpenStore(tracer.get(), u"Signers", store), vyr::sOK);
    windows::EnumerateCertificates(tracer.get(), store.collection, nullptr);
    // Windows reports the end of an enumeration as CRYPT_E_NOT_FOUND, so that text belongs to a
    // complete dump.
    for (const char* text : {"Certificate #1", "  Thumbprint: Size:20, Data [0x", "  Simple    : 'Example RSA Signer'",
                             "Total certificates: 2", "CRYPT_E_NOT_FOUND"})
        EXPECT_TRUE(host.Traced(text)) << text << '\n' << host.Trace();
}

} // namespace
} // namespace crypto::signature_checking::internal
