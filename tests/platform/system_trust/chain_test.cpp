#include "handles.h"

#include <gmock/gmock.h>
#include <support/orders.h>
#include <support/pkits.h>

#include <future>

namespace system_trust {
namespace {

using test::Issue;
using test::IssueSelfSigned;
using test::kCa;
using test::PkiCertificate;

constexpr uint32_t kPartial = kTrustPartialChain | kTrustUntrustedRoot;

Chain Build(const Bytes& leaf, const std::vector<Bytes>& others, uint32_t flags = kChainReturnLowerQuality)
{
    const char* const codeSigning = "1.3.6.1.5.5.7.3.3";
    const ChainParameters parameters{.requestedUsage = {1, &codeSigning}};
    const ChainContext* chain = nullptr;
    EXPECT_TRUE(CertGetCertificateChain(nullptr, Decode(leaf).get(), nullptr, MemoryStore(others).get(), &parameters,
                                        flags, nullptr, &chain));
    return Chain(chain);
}

using Errors = std::vector<uint32_t>;

/// Also checks that the simple chain and the context sum them up.
Errors ElementErrors(const ChainContext& context)
{
    Errors errors;
    uint32_t all = 0;
    for (const ChainElement* element : std::span(context.chains[0]->elements, context.chains[0]->elementCount))
        all |= errors.emplace_back(element->status.errors);
    EXPECT_EQ(context.chains[0]->status.errors, all);
    EXPECT_EQ(context.status.errors, all);
    return errors;
}

Bytes FixtureCertificate(const std::string& name)
{
    return test::ReadPemCertificates(Fixture(name + ".pem")).at(0);
}

uint32_t VendorPolicy(const Chain& chain)
{
    const PolicyParameters parameters;
    PolicyStatus status;
    EXPECT_TRUE(CertVerifyCertificateChainPolicy(kPolicyVendorRoot, chain.get(), &parameters, &status));
    return status.error;
}

TEST(ChainEngine, TrustsOnlyAConfiguredRootAndMarksEachFaultWhereItIs)
{
    test::TrustSettings trust;
    const Bytes ca = PkiCertificate("ca");
    const Bytes root = PkiCertificate("root");
    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("rsa"), {ca})), (Errors{0, kPartial}));
    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("rsa"), {ca, root})), (Errors{0, 0, kTrustUntrustedRoot}));

    trust.AddRoot(root);
    const Chain good = Build(PkiCertificate("rsa"), {ca, root});
    EXPECT_EQ(ElementErrors(*good), (Errors{0, 0, 0}));
    EXPECT_EQ(good->chains[0]->elements[2]->status.info, kTrustSelfSigned);
    EXPECT_EQ(good->lowerQualityCount, 0U);

    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("rsa"), {})), (Errors{kPartial}));
    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("expired"), {ca})), (Errors{kTrustNotTimeValid, 0, 0}));
    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("server"), {ca})), (Errors{kTrustNotValidForUsage, 0, 0}));

    trust.SetCrls({test::PkiPath("ca.crl")});
    EXPECT_EQ(ElementErrors(*Build(PkiCertificate("revoked"), {ca}, kChainCheckRevocationExcludeRoot)),
              (Errors{kTrustRevoked, kTrustRevocationUnknown, 0}));
}

TEST(ChainEngine, JudgesAPurposeByApplicationPoliciesWhereACertificateHasThem)
{
    // Asked for code signing: application certificate policies decide in place of the extended key usage, and an OID
    // under the vendor's code-signing arc counts as code signing, but not the arc's parent.
    const std::string policies = "1.3.6.1.4.1.311.21.10=DER:300C300A06082B060105050703";
    const struct
    {
        std::vector<std::string> extensions;
        bool allowed;
    } cases[] = {
        {{"extendedKeyUsage=codeSigning"}, true},
        {{"extendedKeyUsage=1.2.840.113635.100.4.1"}, true},
        {{"extendedKeyUsage=1.2.840.113635.100"}, false},
        {{"extendedKeyUsage=serverAuth"}, false},
        {{"extendedKeyUsage=serverAuth", policies + "03"}, true},
        {{"extendedKeyUsage=codeSigning", policies + "01"}, false},
        {{"1.3.6.1.4.1.311.21.10=DER:300830060604551D2500"}, true},
        {{"extendedKeyUsage=codeSigning", "1.3.6.1.4.1.311.21.10=DER:0500"}, false},
    };
    const test::Certificate root = IssueSelfSigned({"/CN=Purposes Root", {kCa}});
    test::TrustSettings trust;
    trust.AddRoot(root.der);
    for (const auto& c : cases)
    {
        const Bytes leaf = Issue({"/CN=Purposes Leaf", c.extensions}, root).der;
        EXPECT_EQ(ElementErrors(*Build(leaf, {root.der})).at(0), c.allowed ? 0U : kTrustNotValidForUsage)
            << testing::PrintToString(c.extensions);
    }
}

TEST(ChainEngine, ANameAloneMakesNoLink)
{
    test::TrustSettings trust;
    const auto root = IssueSelfSigned({"/CN=Root", {kCa}});
    const auto ca = Issue({"/CN=CA", {kCa}}, root);
    trust.AddRoot(root.der);

    const auto leafOfWrongKey = Issue({"/CN=Leaf"}, {ca.der, test::MakeEcKey()});
    EXPECT_EQ(ElementErrors(*Build(leafOfWrongKey.der, {ca.der})), (Errors{kPartial}));

    const auto forgedCa = Issue({"/CN=CA", {kCa}}, {root.der, test::MakeEcKey()});
    const Chain forged = Build(Issue({"/CN=Leaf"}, forgedCa).der, {ca.der, forgedCa.der, root.der});
    EXPECT_EQ(ElementErrors(*forged), (Errors{0, kPartial}));
    EXPECT_EQ(forged->lowerQualityCount, 0U);

    const auto twinOfRoot =
        IssueSelfSigned({.subject = "/CN=Root", .extensions = {kCa}, .key = root.key, .serialNumber = 2});
    EXPECT_EQ(ElementErrors(*Build(twinOfRoot.der, {})), (Errors{kTrustUntrustedRoot}));

    const auto signer = Issue({"/CN=Signer"}, root);
    EXPECT_EQ(ElementErrors(*Build(Issue({"/CN=Leaf"}, signer).der, {signer.der})),
              (Errors{0, kTrustInvalidBasicConstraints, 0}));
}

TEST(ChainEngine, TheTrustedChainComesFirstAndTheOthersOnRequest)
{
    test::TrustSettings trust;
    const auto root = IssueSelfSigned({"/CN=Root", {kCa}});
    const auto selfSignedCa = IssueSelfSigned({"/CN=CA", {kCa}});
    const test::CertificateRequest sameCa{"/CN=CA", {kCa}, selfSignedCa.key};
    const std::vector others{Issue(sameCa, IssueSelfSigned({"/CN=Absent", {kCa}})).der, selfSignedCa.der,
                             Issue(sameCa, root).der};
    const Bytes leaf = Issue({"/CN=Leaf"}, selfSignedCa).der;
    trust.AddRoot(root.der);

    const Chain chain = Build(leaf, others);
    EXPECT_EQ(ElementErrors(*chain), (Errors{0, 0, 0}));
    ASSERT_EQ(chain->lowerQualityCount, 2U);
    EXPECT_EQ(ElementErrors(*chain->lowerQuality[0]), (Errors{0, kTrustUntrustedRoot}));
    EXPECT_EQ(ElementErrors(*chain->lowerQuality[1]), (Errors{0, kPartial}));
    EXPECT_EQ(Build(leaf, others, 0)->lowerQualityCount, 0U);
}

TEST(ChainEngine, EndsOnCertificatesThatAllCertifyOneAnother)
{
    const test::TrustSettings trust;
    const auto a = IssueSelfSigned({"/CN=A", {kCa}});
    const auto b = IssueSelfSigned({"/CN=B", {kCa}});
    std::vector<Bytes> mesh;
    for (long serial = 1; serial <= 30; ++serial)
    {
        mesh.push_back(Issue({.subject = "/CN=A", .extensions = {kCa}, .key = a.key, .serialNumber = serial}, b).der);
        mesh.push_back(Issue({.subject = "/CN=B", .extensions = {kCa}, .key = b.key, .serialNumber = serial}, a).der);
    }

    const Chain chain = Build(Issue({"/CN=Leaf"}, a).der, mesh);
    EXPECT_EQ(chain->status.errors, kPartial);
    EXPECT_LE(chain->chains[0]->elementCount, 16U);
    EXPECT_LT(chain->lowerQualityCount, 32U);
}

TEST(ChainEngine, AKeyWithExplicitCurveParametersVerifiesNothing)
{
    const test::TrustSettings trust;
    const Bytes leaf = FixtureCertificate("curve-leaf");
    for (const bool named : {true, false})
    {
        const Bytes issuer = FixtureCertificate(named ? "named-curve" : "explicit-curve");
        EXPECT_EQ(CryptVerifyCertificateSignatureEx(0, kX509Encoding, kSignatureOfCertificate, Decode(leaf).get(),
                                                    kSignatureOfCertificate, Decode(issuer).get(), 0, nullptr),
                  named);
        EXPECT_EQ(Build(leaf, {issuer})->chains[0]->elementCount, named ? 2U : 1U);
    }
}

TEST(ChainEngine, MarksEveryCertificateThatRepeatsAnExtension)
{
    test::TrustSettings trust;
    trust.AddRoot(PkiCertificate("root"));
    const auto forged = [](const char* name) {
        return test::ReadPemCertificates(test::SourcePath("tests/fixtures/forged/") + name + ".pem").at(0);
    };
    const Bytes ca = PkiCertificate("ca");
    constexpr uint32_t kNotACa = kTrustInvalidBasicConstraints | kTrustInvalidExtension;
    EXPECT_EQ(ElementErrors(*Build(forged("leaf"), {ca})), (Errors{0, 0, 0}));
    EXPECT_EQ(ElementErrors(*Build(forged("repeated-unknown"), {ca})), (Errors{kTrustInvalidExtension, 0, 0}));
    EXPECT_EQ(ElementErrors(*Build(forged("repeated-names"), {ca})), (Errors{kTrustInvalidExtension, 0, 0}));
    EXPECT_EQ(ElementErrors(*Build(forged("under-repeating-ca"), {forged("repeating-ca")})), (Errors{0, kNotACa, 0}));
}

TEST(VendorRootPolicy, AsksForTheKeyOfAConfiguredVendorRoot)
{
    test::TrustSettings trust;
    const auto root = IssueSelfSigned({"/CN=Root", {kCa}});
    const Bytes leaf = Issue({"/CN=Leaf"}, root).der;
    trust.AddRoot(root.der);
    trust.AddVendorRoot(IssueSelfSigned({"/CN=Root", {kCa}}).der);
    EXPECT_EQ(VendorPolicy(Build(leaf, {})), kErrorUntrustedRoot);

    trust.AddVendorRoot(IssueSelfSigned({"/CN=Renewed Root", {kCa}, root.key}).der);
    EXPECT_EQ(VendorPolicy(Build(leaf, {})), 0U);

    trust.AddVendorRoot(FixtureCertificate("named-curve"));
    EXPECT_EQ(VendorPolicy(Build(FixtureCertificate("explicit-curve"), {})), kErrorUntrustedRoot);
}

RevocationStatus CheckRevocation(const std::vector<const CertContext*>& chain, CertStore* store = nullptr,
                                 int year = 2025)
{
    const FileTime time = test::StartOfYear(year);
    const RevocationParameters parameters{.issuer = chain.back(), .storeCount = 1, .stores = &store, .time = &time};
    RevocationStatus status;
    const bool cleared = CertVerifyRevocation(kAnyAsnEncoding, kRevocationOfCertificates, chain.size() - 1,
                                              chain.data(), 0, &parameters, &status);
    EXPECT_EQ(cleared, status.error == 0);
    return status;
}

TEST(Revocation, OnlyAVerifiedAndCurrentListClearsACertificate)
{
    const std::string listed = test::PkiPath("ca.crl");
    const struct
    {
        std::vector<std::string> crls;
        const char* leaf;
        int year;
        uint32_t error;
    } cases[] = {
        {{listed}, "revoked", 2025, kErrorRevoked},
        {{listed}, "revoked", 2022, kErrorRevoked},
        {{listed}, "revoked", 2021, 0},
        {{listed}, "rsa", 2025, 0},
        {{Fixture("empty.crl")}, "revoked", 2025, 0},
        {{Fixture("empty.crl"), listed}, "revoked", 2025, kErrorRevoked},
        {{}, "revoked", 2025, kErrorRevocationOffline},
        {{}, "rsa", 2025, kErrorNoRevocationCheck},
        {{test::PkiPath("root.crl")}, "revoked", 2025, kErrorRevocationOffline},
        {{Fixture("outdated-empty.crl")}, "revoked", 2025, kErrorRevocationOffline},
        {{Fixture("outdated-revoked.crl")}, "revoked", 2025, kErrorRevoked},
        {{Fixture("outdated-on-hold.crl")}, "revoked", 2022, kErrorRevoked},
        // A hold lasts until a later list lifts it, as any revocation stays once its list is out of date.
        {{Fixture("outdated-on-hold.crl")}, "revoked", 2025, kErrorRevoked},
        {{Fixture("after-expiry.crl")}, "revoked", 2025, kErrorRevocationOffline},
        {{Fixture("impostor-empty.crl")}, "revoked", 2025, kErrorRevocationOffline},
        // A list of the CA's name that names the certificate and that the CA's key did not sign may be the one that
        // revokes it: its revocation is unknown, and no other list clears it.
        {{Fixture("impostor-revoked.crl")}, "revoked", 2025, kErrorRevocationUnverified},
        {{Fixture("impostor-revoked.crl"), Fixture("empty.crl")}, "revoked", 2025, kErrorRevocationUnverified},
        // No list clears where openssl finds none for the certificate (error 3): a list whose authorityKeyIdentifier
        // names another key than the CA's, and any for a certificate whose distribution point covers only some
        // reasons.
        {{test::PkiPath("../revocation/lists/clean-10-other-key-id.crl")}, "rsa", 2025, kErrorRevocationOffline},
        {{Fixture("empty.crl")}, "../../platform/system_trust/fixtures/some-reasons", 2025, kErrorRevocationOffline},
        // Revoked on 2024-06-01, invalid since the date that the entry gives, if any.
        {{test::PkiPath("crls/rsa-invalid-since-2022.crl")}, "rsa", 2021, 0},
        {{test::PkiPath("crls/rsa-invalid-since-2022.crl")}, "rsa", 2023, kErrorRevoked},
        {{test::PkiPath("crls/rsa-invalid-since-2023-12.crl")}, "rsa", 2023, 0},
        {{test::PkiPath("crls/rsa-invalid-since-2023-12.crl")}, "rsa", 2024, kErrorRevoked},
        {{test::PkiPath("crls/rsa-invalid-since-none.crl")}, "rsa", 2024, 0},
        {{test::PkiPath("crls/rsa-invalid-since-none.crl")}, "rsa", 2025, kErrorRevoked},
    };

    test::TrustSettings trust;
    const Context ca = Decode(PkiCertificate("ca"));
    const Store store = MemoryStore({FixtureCertificate("impostor")});
    for (const auto& c : cases)
    {
        trust.SetCrls(c.crls);
        EXPECT_EQ(CheckRevocation({Decode(PkiCertificate(c.leaf)).get(), ca.get()}, store.get(), c.year).error, c.error)
            << testing::PrintToString(c.crls) << ' ' << c.leaf << ' ' << c.year;
    }
}

TEST(Revocation, AnEntryCountsTheSameInEveryListWhateverItsKindAndOrder)
{
    constexpr uint32_t kKeyCompromise = 1;
    constexpr uint32_t kCertificateHold = 6;
    const struct
    {
        std::vector<std::string> crls;
        const char* certificate;
        const char* issuer;
        uint32_t error;
        uint32_t reason;
    } cases[] = {
        // A delta list never clears a certificate, but it revokes one.
        {{"crls/ca-delta.crl"}, "server", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-delta.crl", "crls/ca-base.crl"}, "server", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-base.crl"}, "server", "ca", 0, 0},
        {{"crls/root-delta.crl", "crls/root-base.crl"}, "ca", "root", kErrorRevoked, kKeyCompromise},
        // A hold ends when a later list of its issuer removes it.
        {{"crls/ca-hold.crl"}, "server", "ca", kErrorRevoked, kCertificateHold},
        {{"crls/ca-hold.crl", "crls/ca-hold-released.crl"}, "server", "ca", 0, 0},
        // A reason that may be for a compromise outranks the others, in any list and any entry.
        {{"crls/tsa-same-time-superseded.crl", "crls/tsa-same-time-keyCompromise.crl"},
         "tsa",
         "ca",
         kErrorRevoked,
         kKeyCompromise},
        {{"crls/tsa-listed-twice-superseded-first.crl"}, "tsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/tsa-listed-twice-compromise-first.crl"}, "tsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/tsa-same-time-superseded.crl", "tsa-revoked-superseded.crl"},
         "tsa",
         "ca",
         kErrorRevoked,
         kCrlReasonSuperseded},
        // Every entry is read. In a list that is not indirect every entry is its issuer's, whatever an entry names.
        {{"crls/ca-names-itself-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/root-names-itself-ca.crl"}, "ca", "root", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-names-other-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        // In an indirect list an entry is the issuer's that the entries before it name last. Such a list clears a
        // certificate that it leaves out as openssl's extended check reads it (-extended_crl).
        {{"crls/ca-indirect-back-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-indirect-other-rsa.crl"}, "rsa", "ca", 0, 0},
        {{"../revocation/lists/indirect-clean-12.crl"}, "server", "ca", 0, 0},
        // Entries under a name that cannot be read count for the list's issuer, and nothing of it is cleared.
        {{"crls/ca-indirect-unreadable-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        // So do those under GeneralNames that hold no name, and an entry that names two issuers.
        {{"crls/ca-indirect-nameless-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-indirect-twice-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-indirect-unreadable-rsa.crl", "crls/ca-base.crl"}, "server", "ca", kErrorRevocationOffline, 0},
        // So do the entries before one that cannot be read, in a list that its issuer signed all the same.
        {{"crls/ca-damaged-entry-rsa.crl"}, "rsa", "ca", kErrorRevoked, kKeyCompromise},
        {{"crls/ca-damaged-entry-rsa.crl", "crls/ca-base.crl"}, "server", "ca", kErrorRevocationOffline, 0},
        {{"crls/ca-hold.crl", "crls/ca-damaged-entry-release-server.crl"},
         "server",
         "ca",
         kErrorRevoked,
         kCertificateHold},
    };

    test::TrustSettings trust;
    const FileTime time = test::StartOfYear(2025);
    for (const auto& c : cases)
    {
        const Context certificate = Decode(PkiCertificate(c.certificate));
        const Context issuer = Decode(PkiCertificate(c.issuer));
        const CertContext* const leaf = certificate.get();
        const auto check = [&](const CrlSet* crls) {
            const RevocationParameters parameters{.issuer = issuer.get(), .time = &time, .crls = crls};
            RevocationStatus status;
            CertVerifyRevocation(kAnyAsnEncoding, kRevocationOfCertificates, 1, &leaf, 0, &parameters, &status);
            return std::pair(status.error, status.reason);
        };

        for (const std::vector<std::string>& order : test::Orders(c.crls))
        {
            SCOPED_TRACE(testing::PrintToString(order));
            std::vector<std::string> paths;
            std::vector<Bytes> lists;
            for (const std::string& name : order)
            {
                paths.push_back(test::PkiPath(name));
                lists.push_back(test::ReadPemCrl(paths.back()));
            }
            std::vector<Blob> blobs;
            blobs.reserve(lists.size());
            for (const Bytes& list : lists)
                blobs.push_back({list.data(), list.size()});
            const std::unique_ptr<CrlSet, void (*)(const CrlSet*)> given(
                CrlSetCreate(static_cast<uint32_t>(blobs.size()), blobs.data()), CrlSetFree);
            ASSERT_NE(given, nullptr);

            trust.SetCrls(paths);
            EXPECT_EQ(check(nullptr), std::pair(c.error, c.reason));
            // The lists that a caller holds count as the configured ones do, and in place of them.
            trust.SetCrls({});
            EXPECT_EQ(check(given.get()), std::pair(c.error, c.reason));
        }
    }

    const Bytes garbage = {0x30, 0x00};
    const Blob blob{garbage.data(), garbage.size()};
    EXPECT_EQ(CrlSetCreate(1, &blob), nullptr);
}

TEST(Revocation, CopiesChangeNoAnswerAndListsWhoseSignatureFailsOnlyLeaveUnknownWhatTheyName)
{
    // Beside the genuine lists, copies of them and lists of their issuer's name and key whose signature does not hold:
    // others with one octet of their signature changed, which revoke the certificate, clear it, hold it, release it
    // or cannot be read whole. One that names the certificate may be the genuine list, damaged: the certificate's
    // revocation is then unknown, unless a genuine list revokes it. Forged lists come first, last and between the
    // genuine ones.
    constexpr size_t kCopies = 3;
    constexpr uint8_t kForgeries = 20;
    const std::string lists = "../revocation/lists/";
    const std::string empty = "../../platform/system_trust/fixtures/empty.crl";
    const struct
    {
        std::vector<std::string> genuine;
        std::vector<std::string> forged;
        const char* certificate;
        uint32_t error;
    } cases[] = {
        {{"ca.crl"}, {empty}, "revoked", kErrorRevoked},
        {{empty}, {"ca.crl", "crls/ca-damaged-entry-rsa.crl"}, "revoked", kErrorRevocationUnverified},
        {{empty}, {empty, "crls/ca-damaged-entry-rsa.crl"}, "revoked", 0},
        {{}, {empty}, "revoked", kErrorRevocationOffline},
        {{}, {empty}, "rsa", kErrorNoRevocationCheck},
        {{lists + "hold-10.crl"}, {lists + "clean-12.crl", lists + "released-11.crl"}, "server", kErrorRevoked},
        {{lists + "hold-10.crl", lists + "clean-12.crl"},
         {lists + "hold-12.crl"},
         "server",
         kErrorRevocationUnverified},
        {{lists + "hold-10.crl", lists + "clean-12.crl"}, {lists + "clean-8.crl"}, "server", 0},
        {{"crls/ca-base.crl"},
         {"crls/ca-damaged-entry-rsa.crl", "crls/ca-delta.crl"},
         "server",
         kErrorRevocationUnverified},
    };

    test::TrustSettings trust;
    const FileTime time = test::StartOfYear(2025);
    const Context issuer = Decode(PkiCertificate("ca"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.genuine) + " " + testing::PrintToString(c.forged) + " " + c.certificate);
        std::vector<Bytes> genuine;
        std::vector<Bytes> forged;
        for (const std::string& name : c.genuine)
            genuine.insert(genuine.end(), kCopies, test::ReadPemCrl(test::PkiPath(name)));
        for (const std::string& name : c.forged)
        {
            for (uint8_t change = 1; change <= kForgeries; ++change)
            {
                Bytes list = test::ReadPemCrl(test::PkiPath(name));
                list.back() ^= change;
                forged.push_back(std::move(list));
            }
        }
        std::vector<std::vector<Bytes>> orders(3, forged);
        orders[0].insert(orders[0].end(), genuine.begin(), genuine.end());
        orders[1].insert(orders[1].begin(), genuine.begin(), genuine.end());
        orders[2].insert(orders[2].begin() + static_cast<ptrdiff_t>(forged.size() / 2), genuine.begin(), genuine.end());

        const Context certificate = Decode(PkiCertificate(c.certificate));
        const CertContext* const leaf = certificate.get();
        for (const std::vector<Bytes>& order : orders)
        {
            std::vector<Blob> blobs;
            const test::TempFolder folder;
            for (const Bytes& list : order)
            {
                blobs.push_back({list.data(), list.size()});
                test::WriteFile(folder / (std::to_string(1000 + blobs.size()) + ".crl"), list);
            }
            const std::unique_ptr<CrlSet, void (*)(const CrlSet*)> given(
                CrlSetCreate(static_cast<uint32_t>(blobs.size()), blobs.data()), CrlSetFree);
            ASSERT_NE(given, nullptr);
            trust.SetCrls({folder.Path()});
            for (const CrlSet* crls : {static_cast<const CrlSet*>(nullptr), static_cast<const CrlSet*>(given.get())})
            {
                const RevocationParameters parameters{.issuer = issuer.get(), .time = &time, .crls = crls};
                RevocationStatus status;
                CertVerifyRevocation(kAnyAsnEncoding, kRevocationOfCertificates, 1, &leaf, 0, &parameters, &status);
                EXPECT_EQ(status.error, c.error);
            }
        }
    }
}

TEST(Revocation, AListCountsWhateverTheKindOfItsSignature)
{
    // ECDSA over SHA-384, RSASSA-PSS and RSA over SHA-512 (made by signed_lists/make.py): a list that the CA signed
    // revokes or clears, one whose signature fails does neither, and leaves unknown the certificate that it names.
    const FileTime time = test::StartOfYear(2025);
    for (const char* kind : {"ec", "rsa-pss", "rsa"})
    {
        const std::string path = Fixture("signed_lists/") + kind;
        const Context ca = Decode(test::ReadPemCertificates(path + "-ca.pem").at(0));
        const Context server = Decode(test::ReadPemCertificates(path + "-server.pem").at(0));
        const CertContext* const leaf = server.get();
        for (const auto& [list, error] : {std::pair{"-revoking.crl", kErrorRevoked}, std::pair{"-clean.crl", 0U},
                                          std::pair{"-revoking-forged.crl", kErrorRevocationUnverified},
                                          std::pair{"-clean-forged.crl", kErrorRevocationOffline}})
        {
            const Bytes der = test::ReadFile(path + list);
            const Blob blob{der.data(), der.size()};
            const std::unique_ptr<CrlSet, void (*)(const CrlSet*)> crls(CrlSetCreate(1, &blob), CrlSetFree);
            const RevocationParameters parameters{.issuer = ca.get(), .time = &time, .crls = crls.get()};
            RevocationStatus status;
            CertVerifyRevocation(kAnyAsnEncoding, kRevocationOfCertificates, 1, &leaf, 0, &parameters, &status);
            EXPECT_EQ(status.error, error) << kind << list;
        }
    }
}

TEST(Revocation, ACancelledCheckClearsAndRevokesNothing)
{
    // Lists whose signatures fail make the check long: each is verified, as any could be the one that revokes.
    // Cancelled before it starts, the check answers nothing; cancelled while it works through the lists, it answers
    // nothing or what it would have answered, and ends.
    constexpr uint16_t kForgeries = 5000;
    const Bytes genuine = test::ReadPemCrl(test::PkiPath("ca.crl"));
    std::vector<Bytes> lists;
    for (uint16_t change = 1; change <= kForgeries; ++change)
    {
        Bytes list = genuine;
        list[list.size() - 1] ^= static_cast<uint8_t>(change);
        list[list.size() - 2] ^= static_cast<uint8_t>(change >> 8);
        lists.push_back(std::move(list));
    }
    lists.push_back(genuine);
    std::vector<Blob> blobs;
    blobs.reserve(lists.size());
    for (const Bytes& list : lists)
        blobs.push_back({list.data(), list.size()});

    const FileTime time = test::StartOfYear(2025);
    const Context issuer = Decode(PkiCertificate("ca"));
    for (const auto& [name, answer] : {std::pair{"revoked", kErrorRevoked}, std::pair{"rsa", 0U}})
    {
        const Context certificate = Decode(PkiCertificate(name));
        const CertContext* const leaf = certificate.get();
        const auto check = [&](const std::atomic<bool>& cancelled) {
            // Built afresh each time, since a list remembers what its signature verified.
            const std::unique_ptr<CrlSet, void (*)(const CrlSet*)> crls(
                CrlSetCreate(static_cast<uint32_t>(blobs.size()), blobs.data()), CrlSetFree);
            const RevocationParameters parameters{
                .issuer = issuer.get(), .time = &time, .crls = crls.get(), .cancelled = &cancelled};
            RevocationStatus status;
            const bool cleared =
                CertVerifyRevocation(kAnyAsnEncoding, kRevocationOfCertificates, 1, &leaf, 0, &parameters, &status);
            EXPECT_EQ(cleared, status.error == 0);
            return status.error;
        };

        const std::atomic<bool> before = true;
        EXPECT_EQ(check(before), kErrorRevocationOffline) << name;
        std::atomic<bool> during = false;
        std::future<uint32_t> answered = std::async(std::launch::async, [&] { return check(during); });
        during = true;
        EXPECT_THAT(answered.get(), testing::AnyOf(kErrorRevocationOffline, answer)) << name;
        const std::atomic<bool> never = false;
        EXPECT_EQ(check(never), answer) << name;
    }
}

TEST(Revocation, NamesTheFirstCertificateThatItCannotClear)
{
    test::TrustSettings trust;
    const Context leaf = Decode(PkiCertificate("rsa"));
    const Context ca = Decode(PkiCertificate("ca"));
    const Context root = Decode(PkiCertificate("root"));

    trust.SetCrls({test::PkiPath("ca.crl")});
    EXPECT_EQ(CheckRevocation({leaf.get(), ca.get(), root.get()}).index, 1U);
    trust.SetCrls({test::PkiPath("")});
    EXPECT_EQ(CheckRevocation({leaf.get(), ca.get(), root.get()}).error, 0U);
    EXPECT_EQ(CheckRevocation({nullptr, root.get()}).error, kErrorRevocationOffline);
}

TEST(Revocation, DatesARevocationByItsEntryWhateverTheListsOfTheRestOfThePath)
{
    // The signer revoked on 2024-06-01 and invalid since 2023-12-01, by a list issued after the earlier checks: in
    // 2023 it was good, whether or not a list clears its CA, or one that the rule cannot weigh speaks of it (the
    // root's delta list revokes the CA from 2024-06-01).
    const std::string revoked = test::PkiPath("crls/rsa-invalid-since-2023-12.crl");
    const std::string rootBase = test::PkiPath("crls/root-base.crl");
    const std::string rootDelta = test::PkiPath("crls/root-delta.crl");
    const struct
    {
        std::vector<std::string> crls;
        int year;
        uint32_t index;
        uint32_t error;
    } cases[] = {
        {{revoked}, 2023, 1, kErrorNoRevocationCheck},
        {{revoked, test::PkiPath("root.crl")}, 2023, 0, 0},
        {{revoked, rootBase, rootDelta}, 2023, 0, 0},
        {{revoked}, 2025, 0, kErrorRevoked},
        {{revoked, rootBase, rootDelta}, 2025, 0, kErrorRevoked},
    };

    test::TrustSettings trust;
    const Context leaf = Decode(PkiCertificate("rsa"));
    const Context ca = Decode(PkiCertificate("ca"));
    const Context root = Decode(PkiCertificate("root"));
    for (const auto& c : cases)
    {
        trust.SetCrls(c.crls);
        const RevocationStatus status = CheckRevocation({leaf.get(), ca.get(), root.get()}, nullptr, c.year);
        EXPECT_EQ(std::pair(status.index, status.error), std::pair(c.index, c.error))
            << testing::PrintToString(c.crls) << ' ' << c.year;
    }
}

/// The signer paths that the policy below was asked about, the encoding of each anchor, and its answer.
std::vector<Bytes> askedAnchors;
bool acceptsSignerPaths = true;

bool JudgeSignerPath(const Blob* path, uint32_t count, FileTime)
{
    askedAnchors.push_back(ToBytes(path[count - 1]));
    return acceptsSignerPaths;
}

TEST(Revocation, ValidatesAListSignersPathByThePolicyThatTheCallerSets)
{
    // The signer beside the CA's list key, which the CA certified (forgeries.py): the list key's list revokes it, and
    // does so only where the caller's policy accepts the list key's path, which ends at the path's anchor.
    const std::vector<Bytes> certificates =
        test::ReadPemCertificates(test::SourcePath("tests/fixtures/revocation/forgeries-list-key-chain.pem"));
    const Bytes root = PkiCertificate("root");
    test::TrustSettings trust;
    trust.AddRoot(root);
    trust.SetCrls({test::PkiPath("root.crl"), test::SourcePath("tests/fixtures/revocation/lists/clean-10.crl"),
                   test::SourcePath("tests/fixtures/revocation/lists/list-key-compromise.crl")});
    const Context leaf = Decode(certificates.at(0));
    const Context ca = Decode(certificates.at(1));
    const Context anchor = Decode(root);
    const Store store = MemoryStore(certificates);

    EXPECT_EQ(SystemTrustSetSignerPathPolicy(&JudgeSignerPath), nullptr);
    EXPECT_EQ(CheckRevocation({leaf.get(), ca.get(), anchor.get()}, store.get()).error, kErrorRevoked);
    EXPECT_THAT(askedAnchors, testing::Contains(root));
    EXPECT_THAT(askedAnchors, testing::Each(root));
    acceptsSignerPaths = false;
    EXPECT_EQ(CheckRevocation({leaf.get(), ca.get(), anchor.get()}, store.get()).error, kErrorRevocationUnverified);
    EXPECT_EQ(SystemTrustSetSignerPathPolicy(nullptr), &JudgeSignerPath);
    EXPECT_EQ(CheckRevocation({leaf.get(), ca.get(), anchor.get()}, store.get()).error, kErrorRevoked);
}

TEST(Revocation, ClearsNoChainThatNistRejectsForItsCrls)
{
    test::TrustSettings trust;
    trust.AddRoot(test::ReadPkitsTrustAnchor());
    size_t validAndCleared = 0;
    for (const test::PkitsCase& c : test::ReadPkitsCases())
    {
        if (!c.needsRevocation && !c.valid)
            continue;
        const test::TempFolder folder;
        for (size_t i = 0; i < c.crls.size(); ++i)
            test::WriteFile(folder / std::to_string(i), c.crls[i]);
        trust.SetCrls({folder.Path()});

        const uint32_t errors = Build(c.leaf, c.otherCertificates, kChainCheckRevocationExcludeRoot)->status.errors;
        if (c.valid)
            validAndCleared += errors == 0;
        else
            EXPECT_NE(errors, 0U) << c.name;
    }
    // Lists that are indirect, split by reasons or signed with another key of the CA's name clear too. Two are left:
    // one whose DSA parameters are inherited, which the engine refuses, and one whose CRL issuer's own certificate is
    // covered only by the indirect list that it signed (ValidcRLIssuerTest30), which openssl does not settle.
    EXPECT_EQ(validAndCleared, 101U);
}

} // namespace
} // namespace system_trust
