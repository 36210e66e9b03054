// What no public class reaches.
#include "common_objects/oid_names.h"
#include "common_objects/result_codes.h"
#include "common_objects/texts.h"
#include "tls_cross_sign/utils.h"

#include <crypto/asn1/der/certificate.h>
#include <crypto/asn1/der/certificate_builder.h>
#include <crypto/asn1/der/oids.h>
#include <gtest/gtest.h>
#include <internal/qel/verifier_with_optional_crls.h>
#include <support/bytes.h>
#include <support/test_host.h>
#include <vyr/memory_io.h>

namespace crypto::qel {
namespace {

using namespace asn1::der;

test::Bytes Fixture(const std::string& name)
{
    return test::ReadFile(test::SourcePath("tests/component/crypto/qel/fixtures/" + name));
}

TEST(QelTexts, ValuesWithoutANameAreStillShown)
{
    // The expected text keeps the first 512 and the last 16 bytes, 528 in all, so 529 is the
    // smallest size that leaves a byte out.
    const test::Bytes data(529, 0xAB);
    // A code without a name appears in decimal and directly after it in hex: -21 is followed by
    // 0xffffffeb, which is 2^32 - 21. Flag bits without a name come after the named ones: 0xC0003
    // is 0x1, 0x2 and 0x40000 with names, then 0x80000 as a number.
    const std::pair<vyr::string_t, std::string> cases[] = {
        {vyr::Format(static_cast<QelResult>(-21)), "Unknown QEL error code: -210xffffffeb"},
        {vyr::Format(static_cast<QelFileFormat>(-1)), "Unknown QEL file format id: -10xffffffff"},
        {vyr::Format(Brief{static_cast<QelFileFormat>(7)}), "Unexpected:7"},
        {vyr::Format(QelVerificationFlags()), "0x00000000 {Unsigned}"},
        {vyr::Format(QelVerificationFlags(0x100041)), "0x00100041 {Signed|UntrustedRoot|UNKNOWN=0x40}"},
        {vyr::Format(Brief{QelVerificationFlags(0xC0003)}), "Signed|Trusted|InvalidPurpose|0x80000"},
        {vyr::Format(OidText{key_purposes::CodeSigning(), OidForm::Long}),
         "key_purposes::CodeSigning()[1.3.6.1.5.5.7.3.3]"},
        {vyr::Format(OidText{Oid<"1.2.3">()}, OidText{}, OidText{test::FromHex("80")}), "1.2.3{80}"},
        {vyr::Format(BytesText{data}),
         "[size: 529, data: " + test::ToHex({data.data(), 512}) + "..." + test::ToHex({data.data(), 16}) + "]"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(text.view(), expected);
}

TEST(QelCanonicalTbs, RefusesAmbiguousOrIncompleteExtensions)
{
    const test::Bytes certificate = Fixture("tls-ca.der");
    vyr::ByteRange tbs;
    vyr::ByteRange unused;
    ASSERT_TRUE(SplitCertificate(certificate, tbs, unused, unused, unused));

    // Rebuilds the fixture's certificate body with one more extension and returns the code from
    // preparing it. Each call has its own builder, so added extensions do not pile up.
    const auto prepareWith = [&](vyr::ByteRange oid, const char* value) {
        CertificateBuilder builder;
        CertificateBuilderVisitor filler(builder);
        vyr::Bytes extended;
        vyr::Bytes canonical;
        EXPECT_TRUE(ParseTbsCertificate(tbs, filler));
        builder.AddExtension(oid, test::FromHex(value), false);
        EXPECT_TRUE(builder.Build(extended));
        return tls_cross_sign::PrepareTbsCertificateForSigning(nullptr, extended, canonical);
    };
    const vyr::ByteRange list = QelCertificateExtensionRequiredExtensions();
    // The value must be one DER sequence of object identifiers. It may be empty or repeat an
    // entry: 300a holds 10 bytes, two identifiers of 5. An identifier whose extension is absent
    // gives errNotFound; an integer in the list or a byte after the sequence gives
    // errInvalidArgument.
    EXPECT_EQ(prepareWith(list, "3000"), vyr::sOK);
    EXPECT_EQ(prepareWith(list, "300a 0603551d0e 0603551d0e"), vyr::sOK);
    EXPECT_EQ(prepareWith(list, "3005 0603551d11"), vyr::errNotFound);
    EXPECT_EQ(prepareWith(list, "3003 020101"), vyr::errInvalidArgument);
    EXPECT_EQ(prepareWith(list, "3000 00"), vyr::errInvalidArgument);
    EXPECT_EQ(prepareWith(certificate_extensions::BasicConstraints(), "3000"), vyr::errNotMatched);
}

TEST(QelVerifierWithOptionalCrls, NeedsADatabaseOnlyForTheFirstList)
{
    const test::TestHost host;
    const auto tracer = vyr::GetInterface<vyr::ITracer>(host.Locator());
    const test::Bytes root = Fixture("pki/root.der");
    const test::Bytes other = Fixture("pki/other-root.der");
    const test::Bytes container = Fixture("signer-revoked.rdb");

    vyr::intrusive_ptr<IQelSignatureVerifier> verifier;
    using service::QelCreateVerifierWithOptionalCrls;
    EXPECT_EQ(QelCreateVerifierWithOptionalCrls(tracer.get(), {}, container, verifier), vyr::errInvalidArgument);
    // Each root in the first list needs its database in the container, and the second root has
    // none there. Moved to the optional list, the same root is accepted.
    EXPECT_EQ(QelCreateVerifierWithOptionalCrls(tracer.get(), {root, other}, container, verifier),
              QelErrorToResultCode(qelErrRdbAbsent));
    ASSERT_EQ(QelCreateVerifierWithOptionalCrls(tracer.get(), {root}, {other}, container, verifier), vyr::sOK);

    // The optional root vouches for stranger.txt without revocation data, while signed.txt is
    // still refused because the container revokes its signer. The optional list must not loosen
    // the check for the first.
    for (const auto& [name, code] : {std::pair{"stranger.txt", vyr::sOK}, {"signed.txt", vyr::errObjectUntrusted}})
    {
        const test::Bytes object = Fixture(name);
        vyr::intrusive_ptr<vyr::IIO> stream;
        vyr::memory_io::CreateReadOnlyMemoryIo(object, stream.put());
        EXPECT_EQ(verifier->VerifyObject(stream.get(), {}, nullptr), code);
    }
    // The verifier keeps the library initialized, so it has to be released before the state is
    // queried.
    verifier.reset();
    EXPECT_FALSE(QelIsLibraryInitialized());
}

} // namespace
} // namespace crypto::qel
