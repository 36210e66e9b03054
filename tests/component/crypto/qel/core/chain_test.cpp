/*
 * Tests how certificate chains are validated, how they are built from a set of certificates, and
 * how a certificate store is created and counted. The validation test parses three real
 * certificates once, changes copies of the records and hands pointers to them straight to the
 * validator. The building tests go through a verifier with a single trusted root and shape chains
 * from altered copies of that root. A sink that objects to nothing leaves the verdict to the chain
 * itself.
 */
#include "core_test.h"

#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/verifier.h>

#include "certificate_store.h"
#include "engine/chain_builder.h"

#include <functional>
#include <numeric>

namespace crypto::qel {
namespace {

using enum QelVerificationFlag;
using asn1::der::kAsndNoPathLenConstraint;

/// The records of a sound chain. Validation looks at no signature, so a test can change them freely.
struct Chain
{
    // These come first because the default of time reads leaf, and members are initialized in the
    // order of their declaration.
    AsndCertificate leaf, ca, root;
    QelChainKind kind = QelChainKind::Object;
    // The last moment at which the leaf is valid, so one tick more is enough to expire it.
    std::uint64_t time = leaf.notAfter;
    // How often ca stands between leaf and root. With 2 the ca follows itself, and since its
    // issuer is the root, such chains also raise InvalidIssuer.
    std::size_t copiesOfCa = 1;
};

TEST(QelChainValidationTest, EachRuleRaisesItsFlag)
{
    constexpr ByteSpan kInternalPurpose = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.2.1">();
    // No flag at all, for chains that must pass.
    const QelVerificationFlags fine;
    const struct
    {
        const char* what;
        // Applies one deviation to a fresh copy of the sound chain, so the rows do not depend on
        // each other.
        std::function<void(Chain&)> change;
        QelVerificationFlags expected;
    } cases[] = {
        {"the last moment", [](Chain&) {}, fine},
        {"one tick later", [](Chain& c) { ++c.time; }, Expired},
        {"a root that is not valid yet", [](Chain& c) { c.root.notBefore = c.time + 1; }, Expired},
        {"another issuer name", [](Chain& c) { c.leaf.issuer = c.root.subject; }, InvalidIssuer},
        {"a critical extension", [](Chain& c) { c.root.unknownCriticalExtensionCount = 1; },
         UnconsumedCriticalExtension},

        {"a root without a path length",
         [](Chain& c) { c.root.basicConstraints.pathLenConstraint = kAsndNoPathLenConstraint; },
         InvalidBasicContraints},
        {"a path that is too long", [](Chain& c) { c.copiesOfCa = 2; }, InvalidBasicContraints | InvalidIssuer},
        {"a path that the root allows", [](Chain& c) { c.copiesOfCa = c.root.basicConstraints.pathLenConstraint = 2; },
         InvalidIssuer},
        {"a path that an intermediate forbids",
         [](Chain& c) {
             // The root now allows two intermediates, so the flag for basic constraints can only
             // come from the limit in ca.
             c.copiesOfCa = c.root.basicConstraints.pathLenConstraint = 2;
             // Both copies get this limit, and the upper one has another intermediate below it.
             c.ca.basicConstraints.pathLenConstraint = 0;
         },
         InvalidBasicContraints | InvalidIssuer},
        {"a self-issued intermediate",
         [](Chain& c) {
             // A limit of 0 would forbid an ordinary intermediate. This one passes because a
             // certificate with equal subject and issuer does not count towards the path length.
             c.root.basicConstraints.pathLenConstraint = 0;
             // Giving ca the name of the root makes it self-issued. The leaf's issuer has to
             // change along with it, or the names would no longer match.
             c.leaf.issuer = c.ca.subject = c.root.subject;
         },
         fine},
        {"an issuer that is no CA", [](Chain& c) { c.ca.basicConstraints.cA = false; }, InvalidBasicContraints},
        {"a leaf with a path length", [](Chain& c) { c.leaf.basicConstraints.pathLenConstraint = 0; },
         InvalidBasicContraints},
        {"a CA leaf that signs no certificates", [](Chain& c) { c.leaf.basicConstraints.cA = true; },
         InvalidBasicContraints},

        {"an issuer that signs no certificates", [](Chain& c) { c.ca.keyUsage = c.leaf.keyUsage; }, InvalidUsage},
        {"a leaf that signs nothing", [](Chain& c) { c.leaf.keyUsage = {}; }, InvalidUsage},
        {"a leaf without key usage", [](Chain& c) { c.leaf.hasKeyUsage = false; }, InvalidUsage},
        {"a root without key usage", [](Chain& c) { c.root.hasKeyUsage = false; }, fine},
        {"a leaf without extended usage", [](Chain& c) { c.leaf.hasExtendedKeyUsage = false; }, InvalidUsage},
        {"any extended usage", [](Chain& c) { c.leaf.extendedKeyUsage = {.anyExtendedKeyUsage = true}; }, fine},
        {"an issuer for other usages", [](Chain& c) { c.ca.hasExtendedKeyUsage = true; }, InvalidUsage},
        {"timestamps under an issuer without that usage",
         [](Chain& c) {
             // ca has no extended key usage. The first row shows that this is accepted for the
             // Object kind, but a timestamp chain demands the usage from the issuer too.
             c.kind = QelChainKind::Timestamp;
             // Gives the leaf the required usage, so that only the issuer is left to blame.
             c.leaf.extendedKeyUsage.timeStamping = true;
         },
         InvalidUsage},
        {"databases by a code signer", [](Chain& c) { c.kind = QelChainKind::RevocationDatabase; }, InvalidUsage},
        {"a kind of chain that no rule names", [](Chain& c) { c.kind = static_cast<QelChainKind>(5); }, InvalidUsage},
        {"no kind at all", [](Chain& c) { c.kind = static_cast<QelChainKind>(0); }, InvalidUsage},

        {"a purpose outside the issuer's",
         [&](Chain& c) { c.leaf.customPurposes.purposes.push_back(kInternalPurpose); }, InvalidPurpose},
        {"a purpose outside the root's",
         [&](Chain& c) {
             // The root starts without purposes, which sets no limit. Once it has a list, the
             // purposes below must be found in it.
             c.root.hasCustomPurposes = true;
             c.root.customPurposes.purposes = {kInternalPurpose};
         },
         InvalidPurpose},
        {"an issuer without purposes", [](Chain& c) { c.ca.customPurposes = {}; }, InvalidPurpose},
        {"no purposes below an issuer with some",
         [](Chain& c) {
             // Even the kind without restrictions must keep the rule on purposes.
             c.kind = QelChainKind::Unrestricted;
             // The leaf may not drop its purposes while ca still names some.
             c.leaf.customPurposes = {};
         },
         InvalidPurpose},
    };

    // Parsed once and kept for the whole loop; the cases work on copies of the certificate field.
    QelCertificateRecord leaf, ca, root;
    ASSERT_EQ(QelCertificateRecordParse(Certificate("signer"), leaf), qelOk);
    ASSERT_EQ(QelCertificateRecordParse(Certificate("ca"), ca), qelOk);
    ASSERT_EQ(QelCertificateRecordParse(Certificate("root"), root), qelOk);
    QelRevocationCheckerPtr checker;
    // With nothing to check against, every validation reports RevocationCheckSkipped, which is why
    // the comparison below adds that flag to each expectation.
    ASSERT_EQ(QelCreateEmptyRevocationChecker(checker), qelOk);

    for (const auto& [what, change, expected] : cases)
    {
        Chain records{leaf.certificate, ca.certificate, root.certificate};
        change(records);
        // All entries first point to the same ca, then the ends are replaced. One copy gives leaf,
        // ca, root, and two give leaf, ca, ca, root. The pointers refer to records, which lives
        // until the end of this pass.
        QelCertificateChain chain(records.copiesOfCa + 2, &records.ca);
        chain.front() = &records.leaf;
        chain.back() = &records.root;

        QelVerificationFlags flags;
        // A broken rule is not an error of the call: it returns qelOk, and the verdict is in the
        // flags.
        EXPECT_EQ(QelValidateCertificateChain(*checker, records.kind, records.time, chain, flags), qelOk);
        EXPECT_EQ(flags.Bits(), (expected | RevocationCheckSkipped).Bits()) << what;
    }
}

// Accepts every signer and reacts to nothing, so the chain state read in Build is not influenced
// by a policy of the sink.
struct PlainSink final : QelVerificationSink
{
    PlainSink(const QelVerifier& verifier, QelResultHandler& handler)
        : QelVerificationSink(verifier, QelChainKind::Unrestricted, handler)
    {}

    bool AskNextSignerInfo() override { return true; }
    QelResult CheckSigner(const AsndCertificate&, const AsndCertificate&, QelVerificationFlags&) override
    {
        return qelOk;
    }
    void FinishSigner(QelSignerFlags&) override {}
    void FinishSignedData(QelVerificationFlags) override {}
};

/// A verifier that trusts one root. Copies of the root verify each other, so they make chains of any shape.
class QelChainBuildingTest : public QelCoreTest
{
protected:
    void SetUp() override
    {
        const ByteSpan roots[] = {der_};
        ASSERT_EQ(QelCertificateRecordParse(der_, root_), qelOk);
        ASSERT_EQ(QelCreateVerifierWithContainer(roots, {}, verifier_), qelOk);
    }

    /// Whether the chain of the signer is complete and sound.
    bool Build(const QelVector<AsndCertificate>& certificates, ByteSpan signer, QelCertificateChain& chain)
    {
        // The handler and sink are new for each call, so the state of one chain cannot affect the
        // next.
        QelDefaultResultHandler handler;
        PlainSink sink(*verifier_, handler);
        // The chain is judged at the first moment of the root's validity. All certificates here
        // are copies of the root and share its dates, so time never decides the outcome.
        EXPECT_EQ(QelBuildContentChain(sink, root_.certificate.notBefore, certificates, signer, chain), qelOk);
        return sink.IsChainStateValid();
    }

    const test::Bytes der_ = Certificate("other-root");
    QelCertificateRecord root_;
    QelHandle<QelVerifier> verifier_;
};

TEST_F(QelChainBuildingTest, TenCertificatesReachTheRootAndElevenDoNot)
{
    const AsndCertificate& root = root_.certificate;

    // Their key identifiers string the copies up.
    for (const std::size_t length : {10, 11})
    {
        // The certificates only refer to these bytes, so the buffer must outlive them and must not
        // be resized.
        test::Bytes identifiers(length);
        std::iota(identifiers.begin(), identifiers.end(), 0);
        QelVector<AsndCertificate> certificates(length, root);
        for (std::size_t i = 0; i < length; ++i)
        {
            // Certificate i is named by the single byte i and names i + 1 as its issuer. The last
            // one keeps the authority identifier of the original, which leads to the trusted root.
            certificates[i].subjectKeyIdentifier.keyIdentifier = {&identifiers[i], 1};
            if (i != 0)
                certificates[i - 1].authorityKeyIdentifier.keyIdentifier = {&identifiers[i], 1};
        }

        QelCertificateChain chain;
        // The search starts at identifier 0, the first copy.
        EXPECT_EQ(Build(certificates, {identifiers.data(), 1}, chain), length == 10);
        // Ten copies and the root make 11 entries. With eleven copies the search stops after ten,
        // before it reaches the root.
        EXPECT_EQ(chain.size(), length == 10 ? 11U : 10U);
    }
}

TEST_F(QelChainBuildingTest, ASignerWithoutKeyIdentifierHasNoChain)
{
    // A copy of the root that the root verifies, with an empty identifier of its own.
    QelVector<AsndCertificate> certificates{root_.certificate};
    certificates.front().subjectKeyIdentifier.keyIdentifier = {};
    // Points to the trusted root, so an issuer could be found; the missing identifier of the
    // signer is all that prevents a chain.
    certificates.front().authorityKeyIdentifier.keyIdentifier = root_.certificate.subjectKeyIdentifier.keyIdentifier;

    QelCertificateChain chain;
    // The empty signer identifier must not match the equally empty one in the certificate.
    EXPECT_FALSE(Build(certificates, {}, chain));
    EXPECT_TRUE(chain.empty());
}

TEST_F(QelChainBuildingTest, AStoreNeedsTheLibraryRecordsWithIdentifiersAndIsCountedThroughItsTable)
{
    // Returns one complete record, or two of which the last has no subject key identifier.
    const auto records = [this](bool withUnnamed) {
        QelVector<QelCertificateRecord> parsed(withUnnamed ? 2 : 1);
        for (QelCertificateRecord& record : parsed)
            EXPECT_EQ(QelCertificateRecordParse(der_, record), qelOk);
        parsed.back().certificate.hasSubjectKeyIdentifier = !withUnnamed;
        return parsed;
    };
    QelCertificateStorePtr store;
    EXPECT_EQ(QelCreateCertificateStore({}, store), qelErrInvalidArgument);
    // One record without an identifier is enough to refuse the whole set, although the other is
    // complete.
    EXPECT_EQ(QelCreateCertificateStore(records(true), store), qelErrNotFound);
    ASSERT_EQ(QelUninitializeLibrary(), qelOk);
    // Without arguments the call failed differently above, so the state of the library is checked
    // before the arguments.
    EXPECT_EQ(QelCreateCertificateStore({}, store), qelErrNotInitialized);
    // The records are still parsed here, with success expected: parsing works without the
    // initialized library, creating a store does not.
    EXPECT_EQ(QelCreateCertificateStore(records(false), store), qelErrNotInitialized);
    // Has to come before the next store is created, which would otherwise fail like the two above.
    ASSERT_EQ(QelInitializeLibrary(), qelOk);
    // None of the four failures may have set the handle.
    EXPECT_EQ(store, nullptr);
    ASSERT_EQ(QelCreateCertificateStore(records(false), store), qelOk);

    // A caller that knows only the table that the store begins with.
    const auto* const table = *reinterpret_cast<const QelSharedObjectTable* const*>(store.get());
    // A new store has one reference, held by the handle, so adding one gives 2.
    EXPECT_EQ(table->addRef(store.get()), 2u);
    // Returns the extra reference. The handle still owns the last one, so the store can be used on
    // the next line and is released by the handle.
    EXPECT_EQ(table->release(store.get()), 1u);
    EXPECT_NE(store->Find(root_.certificate.subjectKeyIdentifier.keyIdentifier), nullptr);
}

} // namespace
} // namespace crypto::qel
