/*
 * Runs whole verifications of objects, streams, hashes and catalogues against fixture certificates
 * and revocation databases. The fixture class keeps one verifier; its helpers give each call a
 * fresh result handler, check that the returned code agrees with the flags, and store the outcome
 * for the test to inspect. Catalogues and extra certificates stay in the verifier from call to
 * call until it is replaced, so the order of steps within a test matters.
 */
#include "core_test.h"

#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/signature_block.h>
#include <crypto/qel/core/verification.h>
#include <crypto/qel/core/verifier.h>

#include "engine/embedded_signature.h"
#include "gost_hasher.h"

namespace crypto::qel {
namespace {

constexpr ByteSpan kCodeSigning = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.1">();
constexpr ByteSpan kBasesSigning = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1.2">();
constexpr ByteSpan kPublicPurposes = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.1.1">();

class QelVerificationTest : public QelCoreTest
{
protected:
    QelVerificationTest() { CreateVerifier("nothing-revoked.rdb"); }

    // Replaces the verifier, and with it the catalogues and extra certificates loaded so far. An
    // empty name stands for an empty container, not for a fixture.
    void CreateVerifier(const std::string& databases)
    {
        const test::Bytes root = Certificate("root");
        const ByteSpan roots[] = {root};
        EXPECT_EQ(
            QelCreateVerifierWithContainer(roots, databases.empty() ? test::Bytes() : Fixture(databases), verifier_),
            qelOk);
    }

    /// The flags of a verification, whose result must agree with them.
    template <class Call>
    std::uint32_t FlagsOf(Call call)
    {
        QelDefaultResultHandler handler;
        const QelResult result = call(handler);
        outcome_ = handler.GetVerificationOutcome();
        // Only the Trusted bit decides the code, so an unsigned object, whose flags are 0, also
        // gives qelErrUntrusted. Calls that should end in another error cannot go through this
        // helper and are made directly.
        EXPECT_EQ(result, outcome_.flags.Has(QelVerificationFlag::Trusted) ? qelOk : qelErrUntrusted);
        return outcome_.flags.Bits();
    }

    std::uint32_t Verify(ByteSpan object, ByteSpan purpose = kCodeSigning)
    {
        return FlagsOf(
            [&](auto& handler) { return QelVerifyObjectByMemory_Ex(verifier_.get(), object, purpose, handler); });
    }

    std::uint32_t VerifyWith(ByteSpan object, std::string_view additional)
    {
        return FlagsOf([&](auto& handler) {
            return QelVerifyObjectByMemoryWithAdditionalContent_Ex(verifier_.get(), object, vyr::AsBytes(additional),
                                                                   {}, handler);
        });
    }

    std::uint32_t VerifyStream(Stream stream)
    {
        return FlagsOf([&](auto& handler) {
            return QelVerifyObjectByCallback_Ex(verifier_.get(), Stream::Read, &stream, kCodeSigning, handler);
        });
    }

    QelHandle<QelVerifier> verifier_;
    QelVerificationOutcome outcome_;
};

TEST_F(QelVerificationTest, EachObjectGetsItsVerdict)
{
    // In these masks 0x1 is Signed, 0x2 is Trusted and 0x40000 is InvalidPurpose. So 0x27 is a
    // trusted verdict, 0x405 is signed but not trusted, and 0x40005 is a signature for another
    // purpose than the one asked for.
    const struct
    {
        const char* object;
        std::uint32_t flags;
        // Used by cases that name no databases. An explicit empty string means none at all, which
        // turns 0x27 into 0x37 but keeps the trust.
        const char* databases = "nothing-revoked.rdb";
    } cases[] = {
        {"signed.txt", 0x27},
        {"signed.txt", 0x37, ""},
        {"binary-without-attributes.txt", 0x27},
        {"second-signer.txt", 0x27},
        {"second-signed-data.txt", 0x27},
        {"stamped-in-time.txt", 0x27},
        {"unsigned.txt", 0},
        {"no-timestamp.txt", 0x205},
        {"stranger.txt", 0x405},
        {"no-ca.txt", 0x405},
        {"root-carried.txt", 0x405},
        {"expired.txt", 0x1005},
        {"bases.txt", 0x40005},
        {"forged.txt", 0x105},
        {"borrowed-timestamp.txt", 0x125},
        {"altered-issuer.txt", 0x80405},
        {"stranger-timestamp.txt", 0x425},
        {"self-timestamp.txt", 0x8025},
        {"revoked.txt", 0x805, "revoked.rdb"},
        {"signed.txt", 0x27, "revoked.rdb"},
        {"signed.txt", 0x805, "signer-revoked.rdb"},
        {"signed.txt", 0x805, "objects-revoked.rdb"},
        {"revoked.txt", 0x27, "objects-revoked.rdb"},
    };
    for (const auto& [object, flags, databases] : cases)
    {
        CreateVerifier(databases);
        EXPECT_EQ(Verify(Fixture(object)), flags) << object << " with " << databases;
    }
}

TEST_F(QelVerificationTest, TheSignatureCoversWhatPrecedesItsBlock)
{
    test::Bytes object = Fixture("signed.txt");
    const std::size_t contentSize = Fixture("unsigned.txt").size();
    // A byte after the block must neither hide the block nor count as content. With 10 bytes of
    // content and a block of 100 the object has 111 bytes, and 111 - 10 - 1 gives the 100 expected
    // for the container.
    object.push_back('!');
    EXPECT_EQ(Verify(object, kPublicPurposes), 0x27U);
    EXPECT_EQ(outcome_.checkedContentSize, contentSize);
    EXPECT_EQ(outcome_.embeddedSignatureContainerSize, object.size() - contentSize - 1);
    EXPECT_EQ(VerifyWith(object, ""), 0x105U);
    object[contentSize - 1] ^= 1;
    EXPECT_EQ(Verify(object), 0x105U);

    // This object was signed together with the extra bytes, so it is trusted only when the caller
    // supplies them.
    EXPECT_EQ(VerifyWith(Fixture("additional.txt"), "additional"), 0x27U);
    EXPECT_EQ(Verify(Fixture("additional.txt")), 0x105U);
}

TEST_F(QelVerificationTest, TheSizeOfTheReadsChangesNothing)
{
    for (const auto& [name, format] : {std::pair("signed32.exe", qelFileFormatPortableExecutable32),
                                       std::pair("signed64.exe", qelFileFormatPortableExecutable64)})
    {
        test::Bytes image = Fixture(name);
        // The image must still verify with this byte changed, so the field has to stay out of the
        // digest.
        image[0xD8] = 0xEE; // The checksum.
        EXPECT_EQ(VerifyStream({image, 1}), 0x27U);
        EXPECT_EQ(outcome_.fileFormat, format);
    }

    test::Bytes object = Fixture("boundary.block");
    // The padding is 1048574 bytes long, so the block starts two bytes before the 1 MiB mark and
    // its opening lies across that boundary.
    object.insert(object.begin(), (1 << 20) - 2, 'x');
    EXPECT_EQ(VerifyStream({object}), 0x27U);

    QelDefaultResultHandler handler;
    Stream failing{.content = object, .failsFrom = 1 << 20};
    // The code depends on where the stream fails: from 1 MiB on it is a read error, from the very
    // start an unknown error.
    EXPECT_EQ(QelVerifyObjectByCallback_Ex(verifier_.get(), Stream::Read, &failing, {}, handler), qelErrCallbackRead);
    failing.failsFrom = 0;
    EXPECT_EQ(QelVerifyObjectByCallback_Ex(verifier_.get(), Stream::Read, &failing, {}, handler), qelErrUnknown);
}

TEST_F(QelVerificationTest, NoChangedByteOfASignatureIsTrustedUnlessNothingReadsIt)
{
    const test::Bytes object = Fixture("signed.txt");
    const QelBytes digest = QelHashBytes(qelGost3411_2012_256, {Fixture("unsigned.txt")});
    ByteSpan block;
    QelBytes signature;
    ASSERT_EQ(QelFindEmbeddedSignature(object, block), qelOk);
    ASSERT_EQ(QelDecodeSignatureBlock(block, signature), qelOk);

    for (std::size_t offset = 0; offset < signature.size(); ++offset)
    {
        QelDefaultResultHandler handler;
        QelVerificationFlags flags;
        // The same exclusive or before and after the call restores the byte, so a single byte
        // differs at a time.
        signature[offset] ^= 0x10;
        // Success means only that the check ran to its end; the verdict is in the flags.
        EXPECT_EQ(QelVerifyEmbeddedSignature({*verifier_, {}, QelChainKind::Object, handler}, signature, digest, flags),
                  qelOk);
        signature[offset] ^= 0x10;

        // The version numbers of SignedData and SignerInfo are neither signed nor used.
        if (flags.Has(QelVerificationFlag::Trusted))
        {
            // In DER, 02 01 03 is an integer of one byte with the value 3. The changed byte must
            // be the last of the three, because a changed tag or length may not pass.
            EXPECT_EQ(test::ToHex(ByteSpan(signature).subspan(offset - 2, 3)), "020103") << offset;
        }
    }
}

TEST_F(QelVerificationTest, ACatalogueVouchesForWhatItLists)
{
    const test::Bytes listed = Fixture("listed.txt");
    const QelBytes digest = QelHashBytes(qelGost3411_2012_256, {listed});
    const auto verifyHash = [&](auto& handler) {
        return QelVerifyHash_Ex(verifier_.get(), qelGost3411_2012_256, digest, kCodeSigning, handler);
    };

    // A catalogue that is untrusted or malformed must leave nothing behind, as the 0 for the
    // listed file shows.
    EXPECT_EQ(QelLoadSignaturesCatalogDefault(verifier_.get(), Fixture("stranger.cat")), qelErrUntrusted);
    EXPECT_EQ(QelLoadSignaturesCatalogDefault(verifier_.get(), listed), qelErrInvalidFormat);
    EXPECT_EQ(Verify(listed), 0U);

    QelHandle<QelVerifier> earlier;
    Stream catalogue{Fixture("signed.cat"), 100};
    // Cloned before the catalogue is loaded, so this copy must not know it when the test returns
    // to it.
    ASSERT_EQ(QelCloneVerifier(verifier_.get(), earlier), qelOk);
    ASSERT_EQ(QelLoadSignaturesCatalogByCallbackDefault(verifier_.get(), Stream::Read, &catalogue), qelOk);
    // A verdict by catalogue has 0x8 where an embedded signature has 0x4, hence 0x2B instead of
    // 0x27.
    EXPECT_EQ(Verify(listed), 0x2BU);
    EXPECT_EQ(outcome_.checkedContentSize, listed.size());
    EXPECT_EQ(FlagsOf(verifyHash), 0x2BU);
    EXPECT_EQ(VerifyWith(listed, "additional"), 0x2BU);
    EXPECT_EQ(Verify(listed, kBasesSigning), 0x40009U);
    EXPECT_EQ(Verify(Fixture("unsigned.txt")), 0U);

    QelDefaultResultHandler handler;
    EXPECT_EQ(QelVerifyHash_Ex(verifier_.get(), qelGost3411_2012_512, digest, {}, handler), qelErrNotImplemented);
    EXPECT_EQ(QelVerifyHash_Ex(verifier_.get(), qelGost3411_2012_256, listed, {}, handler), qelErrInvalidArgument);

    verifier_ = std::move(earlier);
    EXPECT_EQ(FlagsOf(verifyHash), 0U);

    CreateVerifier("objects-revoked.rdb");
    // Revocation can act at two moments. With this database the catalogue loads and the listed
    // file is refused later; with the signer revoked, loading itself fails.
    ASSERT_EQ(QelLoadSignaturesCatalogDefault(verifier_.get(), catalogue.content), qelOk);
    EXPECT_EQ(Verify(listed), 0x809U);
    CreateVerifier("signer-revoked.rdb");
    EXPECT_EQ(QelLoadSignaturesCatalogDefault(verifier_.get(), catalogue.content), qelErrUntrusted);
}

TEST_F(QelVerificationTest, AHandlerCanRefuseACatalogueButNotHideThatItIsUntrusted)
{
    struct RefusingHandler : QelDefaultResultHandler
    {
        QelResult OnEmbeddedSignatureChecked(QelVerificationFlags) noexcept override { return qelErrNotMatched; }
    };

    for (const auto& [name, result] :
         {std::pair("signed.cat", qelErrNotMatched), std::pair("stranger.cat", qelErrUntrusted)})
    {
        RefusingHandler handler;
        // Untrusted wins over the handler's own code, so a refusal cannot mask the reason. In
        // neither case may the catalogue be kept.
        EXPECT_EQ(QelLoadSignaturesCatalog(verifier_.get(), Fixture(name), handler), result) << name;
        EXPECT_EQ(Verify(Fixture("listed.txt")), 0U) << name;
    }
}

TEST_F(QelVerificationTest, ACatalogueOfNoBytesOrOf4GiBFindsNoMemory)
{
    Stream empty;
    EXPECT_EQ(QelLoadSignaturesCatalogByCallbackDefault(verifier_.get(), Stream::Read, &empty), qelErrBadAlloc);

    // Reading that much would be too slow here, so this asks the kind of buffer that a catalogue is read into.
    QelBytes buffer;
    EXPECT_THROW(buffer.reserve(std::size_t{1} << 32), std::bad_alloc);
}

TEST_F(QelVerificationTest, ExtraCertificatesCompleteAChain)
{
    const test::Bytes object = Fixture("no-ca.txt");
    const test::Bytes ca = Certificate("ca");
    const ByteSpan certificates[] = {ca};
    const ByteSpan garbage[] = {object};
    EXPECT_EQ(QelSetExtraCertificates(verifier_.get(), certificates), qelOk);
    // A list that does not parse is refused and leaves the former one in place, so the object is
    // still trusted.
    EXPECT_EQ(QelSetExtraCertificates(verifier_.get(), garbage), qelErrInvalidFormat);
    EXPECT_EQ(Verify(object), 0x27U);
    EXPECT_EQ(QelSetExtraCertificates(verifier_.get(), {}), qelOk);
    EXPECT_EQ(Verify(object), 0x405U);

    test::Bytes forged = ca;
    // The last byte belongs to the certificate's signature. Setting the list does not detect the
    // change; it shows only when an object is verified, as 0x80000 on top of the 0x405 for a
    // missing issuer.
    forged.back() ^= 1;
    const ByteSpan forgeries[] = {forged};
    EXPECT_EQ(QelSetExtraCertificates(verifier_.get(), forgeries), qelOk);
    EXPECT_EQ(Verify(object), 0x80405U);
}

struct StrictHandler : QelDefaultResultHandler
{
    QelResult OnCertificateParsingFailed(std::uint32_t index, ByteSpan) noexcept override
    {
        // Returning qelOk does not let the root pass: creation still fails with that certificate's
        // error.
        refusedRoot = index;
        return qelOk;
    }

    QelResult OnCompleteTimestampChain(const QelCertificateChain&) noexcept override { return qelErrNotMatched; }
    bool IsSignedDataVerificationRequiredForcedly(QelVerificationFlags) noexcept override { return true; }

    std::uint32_t refusedRoot = 0;
};

TEST_F(QelVerificationTest, OnlySoundRootsMakeAVerifier)
{
    const test::Bytes root = Certificate("root");
    test::Bytes badSignature = Certificate("other-root");
    badSignature.back() ^= 1;
    const std::pair<test::Bytes, QelResult> cases[] = {
        {root, qelOk},
        {Certificate("ca"), qelErrInvalidValue},
        {badSignature, qelErrInvalidSignature},
        {Fixture("unsigned.txt"), qelErrInvalidFormat},
        {Certificate("twin-root"), qelErrAlreadyExists},
    };
    for (const auto& [second, result] : cases)
    {
        const ByteSpan roots[] = {root, second};
        StrictHandler handler;
        QelHandle<QelVerifier> verifier;
        EXPECT_EQ(QelCreateVerifierWithRevocation_Ex(roots, {}, {}, handler, verifier), result);
        // The good root comes first, so a refusal must name index 1; 0 is just the starting value
        // and means no refusal.
        EXPECT_EQ(handler.refusedRoot, result == qelOk ? 0U : 1U);
    }
}

TEST_F(QelVerificationTest, AHandlerCanForceAndEndAVerification)
{
    StrictHandler handler;
    // With the default handler and without its extra bytes this object gets 0x105. This handler
    // demands that the signed data is verified all the same, so the check goes on to the timestamp
    // chain, where its qelErrNotMatched ends it.
    EXPECT_EQ(QelVerifyObjectByMemory_Ex(verifier_.get(), Fixture("additional.txt"), {}, handler), qelErrNotMatched);
}

} // namespace
} // namespace crypto::qel
