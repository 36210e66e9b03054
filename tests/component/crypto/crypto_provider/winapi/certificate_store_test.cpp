/*
 * Covers certificates and stores backed by the system's own functions, along with the translation
 * of system error numbers into result codes. Stores are filled from DER bodies or opened by name
 * from a folder that the test prepares, and searches are compared as sets of bodies, so neither
 * object identity nor order matters. The last test replaces entries of the function table to make
 * the calls fail.
 */
#include "provider_test_base.h"

#include "common/certificate_impl.h"
#include "winapi/trust_errors.h"

#include <support/bytes.h>

#include <set>

namespace crypto::crypto_provider::winapi {
namespace {

using test::Issue;
using test::IssueSelfSigned;
using test::kCa;
using Bodies = std::set<test::Bytes>;

// The whole number is matched, not just its low part: 5 means access denied, while 0x20000005 ends
// in the same digits and is unknown. Codes without a mapping of their own become UnknownError.
TEST(TrustErrors, MapToResultCodes)
{
    const std::pair<uint32_t, vyr::result_t> cases[] = {
        {0, vyr::sOK},
        {0x80096003, ProviderResult::BadDigest},
        {0x800B0003, ProviderResult::NotSigned},
        {0x800B0109, ProviderResult::Untrusted},
        {0x800B010C, ProviderResult::Revoked},
        {0x800B000C, ProviderResult::UnknownError},
        {0x80092003, ProviderResult::UnknownError},
        {5, vyr::errAccessDenied},
        {0x20000005, ProviderResult::UnknownError},
        {0x40000000, ProviderResult::UnknownError},
    };
    for (const auto& [code, result] : cases)
        EXPECT_EQ(MapTrustErrorToResult(code), result) << std::hex << code;
    // Zero is success in the table above, but a caller that asks for the last error already knows
    // that its call failed.
    EXPECT_EQ(MapLastErrorToResult(0), ProviderResult::UnknownError);
}

using SystemCertificate = ProviderTestBase;

TEST_F(SystemCertificate, AnswersFromBothParsers)
{
    const Ptr<ICertificate> certificate = MakeCertificate(PkiCertificate("ec"));
    vyr::u16string_t name;
    EXPECT_EQ(certificate->GetName(CertificateNameType::SimpleName, &name), vyr::sOK);
    EXPECT_TRUE(name == u"Example EC Signer");
    EXPECT_EQ(certificate->GetName(CertificateNameType(3), &name), vyr::errNotSupported);

    PublicKeyType type = PublicKeyType::Unknown;
    vyr::Bytes parameters;
    vyr::Bytes key;
    EXPECT_EQ(certificate->GetPublicKey(&type, &parameters, &key), vyr::sOK);
    EXPECT_EQ(type, PublicKeyType::Ecdsa);
    EXPECT_EQ(test::ToHex(parameters), "06082a8648ce3d030107");
    EXPECT_EQ(key.size(), 65U);

    // The system's certificate works this out for itself and takes no hint. Both answers below are
    // success codes, so they must be compared by value and not tested with SUCCEEDED.
    EXPECT_EQ(certificate->SetSelfSigned(true), vyr::errNotSupported);
    EXPECT_EQ(certificate->IsSelfSigned(), vyr::sFalse);
    EXPECT_EQ(MakeCertificate(PkiCertificate("root"))->IsSelfSigned(), vyr::sOK);

    Ptr<ICertificate> none;
    EXPECT_TRUE(vyr::FAILED(provider_->CreateCertificate(test::FromHex("3000"), none.put())));
    EXPECT_TRUE(host_.Traced("cannot parse encoded certificate"));
}

class SystemStore : public ProviderTestBase
{
protected:
    Bodies Issuers(const Ptr<ICertificateStore>& store, const test::Bytes& child)
    {
        Certificates found;
        const vyr::result_t result = store->FindIssuerCandidateOf(MakeCertificate(child).get(), &found);
        EXPECT_EQ(result, found.empty() ? vyr::sFalse : vyr::sOK);
        Bodies bodies;
        // A set would hide a certificate that was returned twice, so each insertion must be a new
        // one.
        for (const auto& certificate : found)
            EXPECT_TRUE(bodies.insert(Body(*certificate)).second);
        return bodies;
    }
};

TEST_F(SystemStore, FindsIssuersByKeyIdentifierOrSerialBeforeName)
{
    const auto byKey = IssueSelfSigned({"/CN=CA", {kCa, "subjectKeyIdentifier=0102"}});
    const auto bySerial = IssueSelfSigned({.subject = "/CN=CA", .extensions = {kCa}, .serialNumber = 7});
    const Ptr<ICertificateStore> store = MakeStore({byKey.der, bySerial.der, PkiCertificate("root")});

    // Raw DER lets each leaf point to its issuer in a single way: by the key identifier 0102 or by
    // the serial number 7.
    const std::string namesKey = "authorityKeyIdentifier=DER:300480020102";
    const std::string namesSerial = "authorityKeyIdentifier=DER:3016a111a40f300d310b300906035504030c024341820107";
    const test::Bytes keyChild = Issue({"/CN=Leaf", {namesKey}}, byKey).der;
    EXPECT_EQ(Issuers(store, keyChild), Bodies{byKey.der});
    EXPECT_EQ(Issuers(store, Issue({"/CN=Leaf", {namesSerial}}, bySerial).der), Bodies{bySerial.der});
    // Without a reference in the leaf only the name is left, and both issuers are called CN=CA.
    EXPECT_EQ(Issuers(store, Issue({"/CN=Leaf"}, byKey).der), (Bodies{byKey.der, bySerial.der}));
    EXPECT_EQ(Issuers(store, PkiCertificate("stranger")), Bodies{});

    // A second object with a body that the store already holds. Adding it makes no second entry,
    // so one deletion is enough and the next finds nothing.
    const Ptr<ICertificate> twice = MakeCertificate(byKey.der);
    EXPECT_EQ(store->AddCertificate(twice.get()), vyr::sFalse);
    EXPECT_EQ(store->DeleteCertificate(twice.get()), vyr::sOK);
    EXPECT_EQ(store->DeleteCertificate(twice.get()), vyr::errNotFound);
    // The identifier 0102 now matches nothing, so the search falls back to the name and gives the
    // other CA.
    EXPECT_EQ(Issuers(store, keyChild), Bodies{bySerial.der});

    // Made by the module's own parser, this object lacks an interface that the system's store
    // needs.
    Ptr<ICertificate> foreign;
    ASSERT_EQ(common::CreateNewCertificate(nullptr, byKey.der, foreign.put()), vyr::sOK);
    EXPECT_EQ(store->AddCertificate(foreign.get()), vyr::errInterfaceNotSupported);
}

TEST_F(SystemStore, OpensAndIndexesANamedStore)
{
    test::WriteFile(trust_.StoreFolder("machine/CA/chain.pem"), test::ReadFile(test::PkiPath("rsa-chain.pem")));
    Ptr<ICertificateStore> store;
    EXPECT_EQ(provider_->OpenSystemCertificateStore(u"Absent", sys::kStoreLocalMachine, store.put()),
              vyr::errFileNotFound);
    ASSERT_EQ(provider_->OpenSystemCertificateStore(u"CA", sys::kStoreLocalMachine | sys::kStoreReadOnly, store.put()),
              vyr::sOK);

    // The store was opened read-only. The refused addition leaves no trace: the root is not found
    // as issuer of "ca" and the count stays at 2.
    EXPECT_EQ(store->AddCertificate(MakeCertificate(PkiCertificate("root")).get()), vyr::errAccessDenied);
    EXPECT_EQ(store->DeleteCertificate(MakeCertificate(PkiCertificate("ca")).get()), vyr::errAccessDenied);
    EXPECT_EQ(Issuers(store, PkiCertificate("ca")), Bodies{});
    EXPECT_EQ(Issuers(store, PkiCertificate("ec")), Bodies{PkiCertificate("ca")});

    Certificates all;
    EXPECT_EQ(store->GetAllCertificates(&all), vyr::sOK);
    EXPECT_EQ(all.size(), 2U);
}

TEST_F(SystemStore, AFailedCallWithoutAnErrorNumberIsStillAFailure)
{
    // Has to be made before the functions are replaced, since opening a store fails from then on.
    Ptr<ICertificateStore> store = MakeStore({});
    functions_.SystemTrustGetLastError = [] { return 0U; };
    functions_.CertOpenStore = [](auto...) -> sys::CertStore* { return nullptr; };
    functions_.CertAddCertificateContextToStore = [](auto...) { return false; };

    EXPECT_EQ(store->AddCertificate(MakeCertificate(PkiCertificate("ca")).get()), ProviderResult::UnknownError);
    EXPECT_EQ(provider_->CreateCertificateStore(store.put()), ProviderResult::UnknownError);
    EXPECT_EQ(provider_->OpenSystemCertificateStore(u"CA", 0, store.put()), ProviderResult::UnknownError);
}

} // namespace
} // namespace crypto::crypto_provider::winapi
