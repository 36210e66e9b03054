/*
 * Checks the store that the module implements itself: adding, issuer search, deletion, eviction
 * under a bound and concurrent use. Certificates enter as objects parsed from DER, either issued
 * in the test or read from the machine's CA folder. The helpers assert result codes too, so
 * calling one for its effect alone is still a check. A search is more than a read here, because
 * being returned by one spares a certificate when the next eviction comes.
 */
#include "common/certificate_impl.h"

#include <crypto/crypto_provider/certificate_store.h>
#include <internal/crypto_provider/class_factories.h>
#include <support/certificate_factory.h>
#include <support/test_host.h>
#include <vyr/framework.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace crypto::crypto_provider {
namespace {

using test::Issue;
using test::IssueSelfSigned;
using CertificatePtr = vyr::intrusive_ptr<ICertificate>;

CertificatePtr Load(const test::Bytes& body)
{
    CertificatePtr certificate;
    VYR_CHECK_RESULT(common::CreateNewCertificate(nullptr, body, certificate.put()));
    return certificate;
}

Certificates LoadSystemRoots()
{
    Certificates roots;
    for (const std::string& path : test::ListFolder("/usr/share/ca-certificates/mozilla"))
        roots.push_back(Load(test::ReadPemCertificates(path).at(0)));
    return roots;
}

class CertificateStore : public testing::Test
{
protected:
    CertificatePtr Add(const test::Certificate& made)
    {
        auto certificate = Load(made.der);
        EXPECT_EQ(store_->AddCertificate(certificate.get()), vyr::sOK);
        return certificate;
    }

    // The list goes in with an entry already present, so an empty result also proves that the
    // search replaces old content instead of adding to it.
    Certificates IssuersOf(const CertificatePtr& certificate) const
    {
        Certificates issuers{certificate};
        const vyr::result_t result = store_->FindIssuerCandidateOf(certificate.get(), &issuers);
        EXPECT_EQ(result, issuers.empty() ? vyr::sFalse : vyr::sOK);
        return issuers;
    }

    Certificates All() const
    {
        Certificates all;
        EXPECT_EQ(store_->GetAllCertificates(&all), vyr::sOK);
        return all;
    }

    void SetBound(std::uint64_t count)
    {
        const CertificateStoreSettings settings{count};
        EXPECT_EQ(vyr::QueryInterfaceOrThrow<ICertificateStoreSettings>(store_)->SetSettings(&settings), vyr::sOK);
    }

    // Must stay declared ahead of store_, whose initialiser uses it; members are initialised in
    // order of declaration.
    test::TestHost host_;
    vyr::intrusive_ptr<ICertificateStore> store_ =
        vyr::QueryInterfaceOrThrow<ICertificateStore>(CreateCertificateStore(host_.Context()));
};

TEST_F(CertificateStore, HoldsTheSystemRootsAndFindsEachAsItsOwnIssuer)
{
    const Certificates roots = LoadSystemRoots();
    ASSERT_GT(roots.size(), 100U);
    for (const auto& root : roots)
        EXPECT_EQ(store_->AddCertificate(root.get()), vyr::sOK);
    for (const auto& root : roots)
    {
        const Certificates issuers = IssuersOf(root);
        EXPECT_EQ(std::count(issuers.begin(), issuers.end(), root), 1);
    }

    const Certificates copies = LoadSystemRoots();
    // The copy is a second object with the same body: the store reports it as present and keeps
    // the first object. Deletion below goes by content too, since it is given the copies.
    EXPECT_EQ(store_->AddCertificate(copies[0].get()), vyr::sFalse);
    EXPECT_EQ(All(), roots);
    for (const auto& copy : copies)
        EXPECT_EQ(store_->DeleteCertificate(copy.get()), vyr::sOK);
    EXPECT_EQ(store_->DeleteCertificate(copies[0].get()), vyr::errNotFound);
    EXPECT_TRUE(IssuersOf(roots[0]).empty());
}

TEST_F(CertificateStore, TheIssuerNameCountsOnlyWhenTheKeyIdentifierFindsNothing)
{
    const auto first = IssueSelfSigned({"/CN=CA", {"subjectKeyIdentifier=01010101"}});
    const auto second = IssueSelfSigned({.subject = "/CN=CA", .serialNumber = 2});
    const auto absent = IssueSelfSigned({"/CN=CA", {"subjectKeyIdentifier=03030303"}});
    Certificates both{Add(first), Add(second)};
    const auto find = [&](const test::Certificate& issuer, const std::string& identifier) {
        return IssuersOf(Load(Issue({"/CN=Leaf", {"authorityKeyIdentifier=" + identifier}}, issuer).der));
    };

    EXPECT_EQ(find(first, "keyid:always"), Certificates{both[0]});
    EXPECT_EQ(find(first, "keyid:always,issuer:always"), Certificates{both[0]});
    EXPECT_EQ(find(second, "issuer:always"), Certificates{both[1]});

    // No certificate has the identifier 03030303, so the search falls back to the name and gives
    // both. They come ordered by SHA-1 thumbprint, and the expected list is put in that order.
    vyr::Bytes thumbprints[2];
    both[0]->GetThumbprint(HashType::Sha1, &thumbprints[0]);
    both[1]->GetThumbprint(HashType::Sha1, &thumbprints[1]);
    if (thumbprints[1] < thumbprints[0])
        std::swap(both[0], both[1]);
    EXPECT_EQ(find(absent, "keyid:always"), both);
}

TEST_F(CertificateStore, EvictsTheOldestThatNoSearchReturned)
{
    SetBound(2);
    const auto a = Add(IssueSelfSigned({"/CN=A"}));
    const auto b = Add(IssueSelfSigned({"/CN=B"}));
    // Marks a as used. Adding c then exceeds the bound of 2, and b goes although a is older.
    IssuersOf(a);
    const auto c = Add(IssueSelfSigned({"/CN=C"}));
    EXPECT_EQ(All(), (Certificates{a, c}));
    EXPECT_TRUE(IssuersOf(b).empty());

    // The second chance is used up.
    const auto d = Add(IssueSelfSigned({"/CN=D"}));
    EXPECT_EQ(All(), (Certificates{c, d}));

    // Lowering the bound evicts at once: c is older than d but was just returned by a search, so d
    // goes.
    IssuersOf(c);
    SetBound(1);
    EXPECT_EQ(All(), Certificates{c});
    SetBound(0);
    EXPECT_TRUE(All().empty());
    // Even with a bound of 0 the latest addition is held until the next one comes: E is gone and F
    // remains.
    Add(IssueSelfSigned({"/CN=E"}));
    const auto last = Add(IssueSelfSigned({"/CN=F"}));
    EXPECT_EQ(All(), Certificates{last});
}

TEST_F(CertificateStore, ServesSearchesWhileOthersChangeIt)
{
    constexpr size_t kBound = 20;
    const Certificates roots = LoadSystemRoots();
    SetBound(kBound);

    std::vector<std::jthread> threads;
    for (size_t thread = 0; thread < 6; ++thread)
    {
        threads.emplace_back([&, thread] {
            for (size_t i = 0; i < 1000; ++i)
            {
                const auto& root = roots[(i + thread) % roots.size()];
                // Another thread may have added the same root already, so either success code will
                // do.
                EXPECT_TRUE(vyr::SUCCEEDED(store_->AddCertificate(root.get())));
                IssuersOf(root);
                if (i % 7 == thread)
                    store_->DeleteCertificate(root.get());
                // The bound moves between 15 and 20, so kBound is the ceiling whichever thread set
                // it last.
                if (i % 100 == thread)
                    SetBound(kBound - thread);
                EXPECT_LE(All().size(), kBound);
            }
        });
    }
}

} // namespace
} // namespace crypto::crypto_provider
