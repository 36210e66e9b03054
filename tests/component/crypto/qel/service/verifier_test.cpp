/*
 * Checks the verdicts of one verifier on files, hashes, catalogues and TLS certificates, and the
 * hashers that supply the digests. The fixture registers a container and creates the verifier, and
 * As reaches the other interfaces of that same object. Catalogues and extra certificates loaded
 * through them therefore change what later calls on the verifier return. Most expectations are
 * flag values obtained through Judge, which also checks that flags and code agree.
 */
#include "service_test.h"

#include <crypto/qel/hasher.h>
#include <support/awkward_stream.h>
#include <support/bytes.h>

#include <sstream>

namespace test {
namespace {

class QelVerifier : public QelServiceTest
{
protected:
    QelVerifier()
    {
        // Must come before the verifier, which is created with a required database.
        UseContainer("revoked.rdb");
        verifier_ = CreateVerifier();
    }

    template <class I>
    vyr::intrusive_ptr<I> As() const
    {
        return vyr::QueryInterfaceOrThrow<I>(verifier_);
    }

    vyr::result_t LoadCatalogue(const std::string& name) const
    {
        return As<IQelExternalSignaturesCatalog>()->LoadExternalSignaturesCatalog(
            host::OpenFile(FixturePath(name)).get());
    }

    vyr::intrusive_ptr<IQelHasher> CreateHasher(QelHashAlgorithm algorithm = qelGost3411_2012_256) const
    {
        vyr::intrusive_ptr<IQelHasher> hasher;
        // An algorithm that the factory refuses ends in an exception here, which the test of
        // hashers relies on.
        host::Check(host_.Create<IQelHasherFactory>(kQelHasherFactoryClassId)->CreateHasher(algorithm, hasher), "");
        return hasher;
    }

    Bytes Digest(const Bytes& message, QelHashAlgorithm algorithm = qelGost3411_2012_256) const
    {
        const auto hasher = CreateHasher(algorithm);
        // The buffer must have the length the hasher reports; one byte less is refused.
        Bytes digest(hasher->GetDigestLength());
        EXPECT_EQ(hasher->Update(message), vyr::sOK);
        EXPECT_EQ(hasher->FinalizeDigest(digest), vyr::sOK);
        return digest;
    }

    static Bytes AcrossTheWindow()
    {
        // The padding is 1048576 - 2 = 1048574 bytes long, so the signature block starts two bytes
        // before the 1 MiB mark and lies on both sides of it.
        Bytes object((1 << 20) - 2, 'x');
        const Bytes block = Fixture("boundary.block");
        object.insert(object.end(), block.begin(), block.end());
        return object;
    }

    VerifierPtr verifier_;
};

TEST_F(QelVerifier, GivesTheSameVerdictHoweverTheStreamIsRead)
{
    Bytes changed = Fixture("signed.txt");
    // One changed bit in the content leaves the signature in place but untrusted, hence 0x105
    // instead of 0x27.
    changed[0] ^= 1;
    const std::pair<Bytes, std::uint32_t> cases[] = {
        {Fixture("signed.txt"), 0x27},
        {Fixture("signed32.exe"), 0x27},
        {Fixture("signed64.exe"), 0x27},
        {AcrossTheWindow(), 0x27},
        {changed, 0x105},
        {Fixture("no-timestamp.txt"), 0x205},
        {Fixture("stranger.txt"), 0x405},
        {Fixture("revoked.txt"), 0x805},
        {Fixture("expired.txt"), 0x1005},
        {Fixture("bases.txt"), 0x40005},
        {Fixture("unsigned.txt"), 0},
        {Bytes(), 0},
    };
    // Each object is read through an ordinary memory stream and an awkward one, and the flags must
    // not depend on which. An empty object is simply unsigned and not an error.
    for (const auto& [object, flags] : cases)
    {
        SCOPED_TRACE(object.size());
        EXPECT_EQ(Verify(verifier_, host::OpenMemory(object)), flags);
        EXPECT_EQ(Verify(verifier_, vyr::MakeObject<AwkwardStream>(object, 1)), flags);
    }
}

TEST_F(QelVerifier, TellsWhatTheSignatureCoversAndTracesItsWay)
{
    VerificationResultPtr result;
    ASSERT_EQ(verifier_->VerifyObject(host::OpenFile(FixturePath("signed64.exe")).get(), kCodeSign, result.put()), 0);
    std::uint64_t content = 0;
    std::uint64_t block = 0;
    QelFileFormat format{};
    result->GetCheckedContentSize(content);
    result->GetEmbeddedSignatureContainerSize(block);
    result->GetFileFormat(format);
    EXPECT_EQ(content, 1024u);
    // Content and signature container together make up the whole file, so no byte is left
    // unaccounted for.
    EXPECT_EQ(content + block, Fixture("signed64.exe").size());
    EXPECT_EQ(format, qelFileFormatPortableExecutable64);

    // The first texts stem from the creation of the verifier in the fixture's constructor, which
    // the trace has recorded too. The last one spells out the four flags that make up 0x27.
    for (const char* text : {
             "classId=7, creationOptions=0x00000001 {RevocationDatabaseIsRequired}",
             "  Hierarchy Id (Root Serial)=1001, Issued=2023-06-01T00:00:00.",
             "purpose='PurposeCodeSign'.",
             "signed64.exe'\n",
             "fileFormat=PortableExecutable64",
             "Complete content chain has 3 certificates:",
             "Purposes='QelCertificatePurposeCodeSign[1.3.6.1.4.1.41577.1800.1.1.1]'",
             "verificationResult={CheckedContentSize=1024 (0x400), EmbeddedSignatureContainerSize=",
             "0x00000027 {Signed|Trusted|Embedded|CounterSignatureUsed}, FileFormat=qelFileFormatPortableExecutable64}",
         })
        EXPECT_TRUE(Traced(text)) << text;
}

TEST_F(QelVerifier, AFailedStreamGivesNoVerdict)
{
    const Bytes object = AcrossTheWindow();
    const auto verify = [&](std::uint64_t failsAt, vyr::result_t failure) {
        return Verify(verifier_, vyr::MakeObject<AwkwardStream>(object, UINT32_MAX, failsAt, failure));
    };
    EXPECT_EQ(verify(0, vyr::errOutOfMemory), 0x80000041);
    EXPECT_EQ(verify(0, vyr::errAccessDenied), 0x80000040);
    // The stream fails two bytes into the signature block, which starts at 1048574. The same
    // errOutOfMemory gives another code here than at offset 0.
    EXPECT_EQ(verify(1 << 20, vyr::errOutOfMemory), 0xA3330005);
    EXPECT_EQ(verifier_->VerifyObject(nullptr, kCodeSign, nullptr), vyr::errInvalidArgument);
}

TEST_F(QelVerifier, AdditionalContentIsSignedWithTheObject)
{
    const auto verify = [&](const char* name, std::string_view additional) {
        return Judge([&](auto result) {
            return verifier_->VerifyObjectWithAdditionalContent(host::OpenFile(FixturePath(name)).get(),
                                                                ToBytes(additional), kCodeSign, result);
        });
    };
    EXPECT_EQ(verify("additional.txt", "additional"), 0x27u);
    EXPECT_EQ(verify("additional.txt", "other"), 0x105u);
    // Empty additional content is not the same as none: an object signed without any does not
    // verify this way.
    EXPECT_EQ(verify("signed.txt", ""), 0x105u);
}

TEST_F(QelVerifier, OnlyATrustedCatalogueVouchesAndOnlyInItsOwnVerifier)
{
    VerifierPtr earlier;
    // Cloned before any catalogue is loaded, to show later that loading affects only the verifier
    // it is called on.
    ASSERT_EQ(verifier_->Clone(earlier), vyr::sOK);

    VerificationResultPtr result;
    // Judge does not fit here, since this call returns a result together with a failure code other
    // than errObjectUntrusted.
    EXPECT_EQ(As<IQelExternalSignaturesCatalog2>()->LoadExternalSignaturesCatalog(
                  host::OpenFile(FixturePath("unsigned.txt")).get(), result.put()),
              kInvalidFormat);
    EXPECT_TRUE(result);
    EXPECT_EQ(LoadCatalogue("stranger.cat"), vyr::errObjectUntrusted);
    // The refused catalogue leaves no trace in the verifier, so the file still counts as unsigned.
    EXPECT_EQ(Verify(verifier_, "listed.txt"), 0u);

    EXPECT_EQ(LoadCatalogue("signed.cat"), vyr::sOK);
    // A signature found in a catalogue has 0x8 where an embedded one has 0x4: 0x27 - 0x4 + 0x8 =
    // 0x2B.
    EXPECT_EQ(Verify(verifier_, "listed.txt"), 0x2Bu);
    EXPECT_EQ(Verify(earlier, "listed.txt"), 0u);

    // The clone replaces the last reference to its source.
    ASSERT_EQ(verifier_->Clone(verifier_), vyr::sOK);
    // The catalogue loaded into the source has come along with the clone.
    EXPECT_EQ(Verify(verifier_, "listed.txt"), 0x2Bu);
}

TEST_F(QelVerifier, LooksAHashUpInItsCatalogues)
{
    ASSERT_EQ(LoadCatalogue("signed.cat"), vyr::sOK);
    const auto hashes = As<IQelHashSignatureVerifier>();
    const Bytes listed = Digest(Fixture("listed.txt"));
    const auto verify = [&](QelHashAlgorithm algorithm, const Bytes& hash) {
        return Judge([&](auto result) { return hashes->VerifyHash(algorithm, hash, kCodeSign, result); });
    };
    EXPECT_EQ(verify(qelGost3411_2012_256, listed), 0x2Bu);
    EXPECT_EQ(verify(qelGost3411_2012_256, Digest({})), 0u);
    // A digest of 32 bytes does not fit the 512-bit algorithm. That is a failure, while a
    // well-formed hash that is not listed gives the verdict 0.
    EXPECT_EQ(verify(qelGost3411_2012_512, listed), 0x80000043);
    EXPECT_EQ(verify(qelHashAlgorithmInvalid, listed), 0x80000046);

    // The result may be left out, and then the code alone carries the verdict.
    for (const auto& [additional, code] : {std::pair{"additional", vyr::sOK}, {"other", vyr::errObjectUntrusted}})
        EXPECT_EQ(hashes->VerifyHashWithAdditionalContent(qelGost3411_2012_256, listed, ToBytes(additional), kCodeSign,
                                                          nullptr),
                  code);
}

TEST_F(QelVerifier, ExtraCertificatesAreReplacedAsAWholeOrNotAtAll)
{
    const Bytes ca = Fixture("pki/ca.der");
    const Bytes garbage = Fixture("unsigned.txt");
    const auto extra = As<IQelExtraCertificates>();
    EXPECT_EQ(extra->SetExtraCertificates({ca}), vyr::sOK);
    // The refusal must not depend on whether tracing is on, so it is tried at both levels.
    for (const std::uint32_t traceLevel : {800, 0})
    {
        host_.GetTracer().SetSink(traceLevel, [](std::string_view) {});
        // The first certificate is valid and the second is not; the whole call is refused and the
        // set from before stays in force, as the next verdict shows.
        EXPECT_EQ(extra->SetExtraCertificates({ca, garbage}), kInvalidFormat);
        EXPECT_EQ(Verify(verifier_, "no-ca.txt"), 0x27u);
    }
    EXPECT_EQ(extra->SetExtraCertificates({}), vyr::sOK);
    // With the set emptied the issuer is no longer at hand, and the same file loses its trust.
    EXPECT_EQ(Verify(verifier_, "no-ca.txt"), 0x405u);
}

TEST_F(QelVerifier, ARangeOf4GiBIsRefusedAndNotCut)
{
    // Cut to 32 bits, each of these would be the valid range that it starts with.
    const auto huge = [](vyr::ByteRange range) { return vyr::ByteRange(range.data(), range.size() + (1ull << 32)); };
    const Bytes additional = ToBytes("additional");
    const Bytes ca = Fixture("pki/ca.der");
    Bytes digest = Digest(Fixture("listed.txt"));
    const auto object = host::OpenFile(FixturePath("additional.txt"));

    for (const vyr::result_t code : {
             verifier_->VerifyObject(object.get(), huge(kCodeSign), nullptr),
             verifier_->VerifyObjectWithAdditionalContent(object.get(), huge(additional), kCodeSign, nullptr),
             As<IQelHashSignatureVerifier>()->VerifyHash(qelGost3411_2012_256, huge(digest), kCodeSign, nullptr),
             As<IQelExtraCertificates>()->SetExtraCertificates({huge(ca)}),
             CreateHasher()->FinalizeDigestWithAdditionalContent(huge(additional), digest),
         })
        EXPECT_EQ(code, vyr::errInvalidArgument);
}

TEST_F(QelVerifier, HashersAgreeWithNettle)
{
    std::istringstream vectors(ReadText(FixturePath("digests.txt")));
    std::string short256;
    std::string long512;
    int lines = 0;
    // Each record holds a byte value, a repeat count and two digests; 97 and 3 would stand for the
    // message aaa. The byte is read as a size_t because a stream would take a uint8_t for a single
    // character.
    for (std::size_t byte = 0, count = 0; vectors >> byte >> count >> short256 >> long512; ++lines)
    {
        const Bytes message(count, static_cast<std::uint8_t>(byte));
        EXPECT_EQ(ToHex(Digest(message)), short256);
        EXPECT_EQ(ToHex(Digest(message, qelGost3411_2012_512)), long512);
    }
    // Without this, a file with no records would pass unnoticed.
    EXPECT_GT(lines, 0);
}

TEST_F(QelVerifier, AHasherIsFinalisedOnceForEachReset)
{
    const auto hasher = CreateHasher();
    Bytes digest(32);
    // A buffer that is too short is refused without finalising the hasher, so the next call can
    // still succeed.
    EXPECT_EQ(hasher->FinalizeDigest({digest.data(), 31}), vyr::errInvalidArgument);
    EXPECT_EQ(hasher->FinalizeDigestWithAdditionalContent({}, digest), vyr::sOK);
    // Finalising with additional content hashes the digest of the message once more, even when
    // that content is empty.
    EXPECT_EQ(digest, Digest(Digest({})));
    // After finalising, the hasher takes no more data until it is reset; the reset also forgets
    // the old message, as the digest of nothing below shows.
    EXPECT_EQ(hasher->Update(digest), vyr::errInvalidState);
    EXPECT_EQ(hasher->Reset(), vyr::sOK);
    EXPECT_EQ(hasher->FinalizeDigest(digest), vyr::sOK);
    EXPECT_EQ(digest, Digest({}));

    EXPECT_THROW(CreateHasher(static_cast<QelHashAlgorithm>(3)), host::Error);
    EXPECT_TRUE(
        Traced("(alg=Unknown QEL hash algorithm id: 30x00000003) failed; QelResult=qelErrInvalidArgument (-3)"));
}

TEST_F(QelVerifier, JudgesATlsCertificateByItsCrossSignature)
{
    const auto tls = As<IQelTlsCertificateVerifier>();
    const auto verify = [&](const char* name, vyr::ByteRange purpose = kCodeSign) {
        return Judge([&](auto result) { return tls->VerifyTlsCertificate(Fixture(name), purpose, result); });
    };
    EXPECT_EQ(verify("tls-ca-crossed.der"), 0x2Bu);
    EXPECT_EQ(verify("tls-leaf-crossed.der"), 0x2Bu);
    EXPECT_EQ(verify("tls-ca.der"), 0u);
    // Signed but not trusted, whereas a certificate without a cross signature gives 0 and one that
    // cannot be processed gives a failure code.
    EXPECT_EQ(verify("tls-leaf-renamed.der"), 0x201u);
    EXPECT_EQ(verify("tls-ca-incomplete.der"), 0x8000004C);
    EXPECT_EQ(verify("unsigned.txt"), 0x80000046);
    // The purpose is part of the verdict: the certificate that is trusted for code signing is not
    // for this one.
    EXPECT_EQ(verify("tls-ca-crossed.der", QelCertificatePurposeDalvSign()), 0x40009u);
    // It has the canonical form of the first certificate, whose catalogue must be gone by now.
    EXPECT_EQ(verify("tls-ca-stranger.der"), 0x405u);
    EXPECT_TRUE(Traced("Required extension 2.5.29.31 not present in input tbsCertificate"));
}

TEST_F(QelVerifier, ASetOfTlsCertificatesIsTrustedWhenAnyIs)
{
    const Bytes leaf = Fixture("tls-leaf.der");
    const Bytes ca = Fixture("tls-ca-crossed.der");
    const auto tls = As<IQelTlsCertificatesVerifier>();
    vyr::vector_t<VerificationResultPtr> results;
    // The leaf alone would give 0, but one trusted certificate is enough for the set.
    EXPECT_EQ(tls->VerifyTlsCertificates({ca, leaf}, kCodeSign, results), vyr::sOK);
    EXPECT_EQ(tls->VerifyTlsCertificates({ca, leaf, vyr::ByteRange(ca).first(100)}, kCodeSign, results),
              vyr::errInvalidArgument);
    // The truncated certificate fails the whole call, and the two results of the call before are
    // left untouched.
    EXPECT_EQ(results.size(), 2u);
    // An empty set is not an invalid argument: it is untrusted, and the old results are cleared.
    EXPECT_EQ(tls->VerifyTlsCertificates({}, kCodeSign, results), vyr::errObjectUntrusted);
    EXPECT_TRUE(results.empty());
}

} // namespace
} // namespace test
