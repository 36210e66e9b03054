/*
 * Tests the provider's certificate and chain objects and the way an outside checker's verdict on a
 * certificate is fetched and corrected. Certificates are issued at run time and loaded through the
 * provider, so the expected names, serial numbers and thumbprints follow from the request or from
 * a separate tool. The checker tests pass a certificate to a status getter, which asks the checker
 * and adapts its answer to the certificate's place in the chain and to the time.
 */
#include "provider_fixture.h"

#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/certificate_info.h>
#include <internal/crypto_provider/certificate_status_getter.h>
#include <support/bytes.h>
#include <support/command.h>

#include <functional>

namespace crypto::crypto_provider {
namespace {

using test::IssueSelfSigned;

class CertificateModel : public ProviderFixture
{
protected:
    // Declared before the leaf because it signs it.
    const test::Certificate root_ = IssueSelfSigned({"/O=Example/CN=Root"});
    const test::Certificate leaf_ = Issue({.subject = "/O=Exämple/OU=Unit", .serialNumber = 0x0A1B2C}, root_);
};

TEST_F(CertificateModel, ACertificateAnswersAsOpenSslMadeIt)
{
    const auto certificate = Load(leaf_.der);
    vyr::u16string_t text;
    // The leaf has no common name, so its simple name comes from the organizational unit. The text
    // is compared only after the next call has failed, which shows that a failure leaves it alone.
    EXPECT_EQ(certificate->GetName(CertificateNameType::SimpleName, &text), vyr::sOK);
    EXPECT_EQ(certificate->GetName(CertificateNameType{3}, &text), vyr::errNotSupported);
    EXPECT_TRUE(text == u"Unit");
    EXPECT_EQ(certificate->GetNameAttribute(asn1::der::directory_names::OrganizationName(), &text), vyr::sOK);
    EXPECT_TRUE(text == u"Exämple");
    EXPECT_EQ(certificate->GetNameAttribute(asn1::der::directory_names::CommonName(), &text), vyr::errNotFound);
    EXPECT_EQ(Load(IssueSelfSigned({""}).der)->GetName(CertificateNameType::SimpleName, &text),
              ProviderResult::TrustFailure);

    const test::TempFolder folder;
    test::WriteFile(folder / "leaf", leaf_.der);
    // The tool prints 40 hex digits and then the file name, so only the digits are kept.
    const std::string sha1 = test::RunShell("sha1sum " + folder / "leaf").output.substr(0, 40);
    EXPECT_TRUE(
        vyr::Format(CertificateInfo{certificate})
            .starts_with("thumbprint=" + sha1 + ", subject='OU=Unit, O=Exämple', issuer='CN=Root, O=Example', "));
    vyr::Bytes thumbprint;
    EXPECT_EQ(certificate->GetThumbprint(HashType::None, &thumbprint), vyr::errUnexpected);

    EXPECT_EQ(certificate->IsTheSame(Load(leaf_.der).get()), vyr::sOK);
    EXPECT_EQ(certificate->IsTheSame(Load(root_.der).get()), vyr::sFalse);
    EXPECT_EQ(certificate->IsSelfSigned(), vyr::errInvalidState);
}

TEST_F(CertificateModel, NoCertificateIsMadeOfADamagedBodyOrAnUnknownHash)
{
    vyr::intrusive_ptr<ICertificate> certificate;
    // Each shorter prefix of the encoding must be refused, from no bytes at all to all but the
    // last one.
    for (size_t size = 0; size < leaf_.der.size(); ++size)
        EXPECT_TRUE(vyr::FAILED(provider_->CreateCertificate({leaf_.der.data(), size}, certificate.put()))) << size;
    EXPECT_EQ(
        provider_->CreateCertificate(IssueSelfSigned({.subject = "/CN=A", .digest = "SHA224"}).der, certificate.put()),
        vyr::errUnexpected);
    EXPECT_FALSE(certificate);
}

TEST_F(CertificateModel, ADuplicateOfAChainKeepsOnlyCertificatesAndChainStatus)
{
    // The chain ends up as leaf, root, leaf: the refused duplicate adds nothing and the allowed
    // one becomes the last element. The status set on that element belongs to it alone and is what
    // the copy must lose.
    const auto chain = Wrap({leaf_.der, root_.der}, {ChainError::PartialChain});
    EXPECT_EQ(chain->AddNewCertificate(leaf_.der, Duplicates::Refuse), vyr::errFound);
    EXPECT_EQ(chain->AddNewCertificate(leaf_.der, Duplicates::Allow), vyr::sOK);
    chain->GetLastCertificate()->SetStatusFlags({ChainError::Revoked});
    EXPECT_FALSE(vyr::TryQueryInterface<ICertificate>(chain->GetLastCertificate()));

    bool trusted = false;
    // Once set, the trust flag is not cleared by a later false.
    chain->SetTrustFlag(true);
    chain->SetTrustFlag(false);
    EXPECT_EQ(chain->GetTrustFlag(&trusted), vyr::sOK);
    EXPECT_TRUE(trusted);

    vyr::intrusive_ptr<ICertificateChain> copy;
    // Seven is more than the three certificates held, so all are copied, and index 3 is the first
    // out of range. The copy keeps the status of the chain, but its last certificate has a blank
    // one and its trust flag counts as never set.
    ASSERT_EQ(chain->PartiallyDuplicate(7, copy.put()), vyr::sOK);
    ChainStatus top;
    copy->GetLastCertificate()->GetStatusFlags(&top);
    EXPECT_EQ(top, ChainStatus{});
    EXPECT_EQ(StatusOf(copy), StatusOf(chain));
    EXPECT_EQ(copy->GetTrustFlag(&trusted), vyr::errInvalidState);

    vyr::intrusive_ptr<ICertificateInChain> element;
    EXPECT_EQ(copy->GetCertificate(2, element.put()), vyr::sOK);
    EXPECT_EQ(copy->GetCertificate(3, element.put()), vyr::errOutOfRange);
    // Copying none still succeeds and gives an empty chain, whose last certificate is null.
    ASSERT_EQ(chain->PartiallyDuplicate(0, copy.put()), vyr::sOK);
    EXPECT_EQ(copy->GetLastCertificate(), nullptr);
}

TEST_F(CertificateModel, StatusesPrintWithTheirNames)
{
    // Four bits are set, and 0x400000 is the one without a name, so it is printed as a number
    // after the named ones.
    EXPECT_EQ(vyr::Format(ChainStatus{ChainErrors(0x400410001)}).view(),
              "{error=0x400410001 [NotTimeValid|PartialChain|InconsistentCaBits|UNKNOWN=0x400000], info=0x0 [None]}");
    EXPECT_EQ(vyr::Format(VerdictSource::PublicKey, " ", VerdictSource{42}).view(),
              "0x14 (PublicKey) 0x2a (<Unknown Type>)");
}

// Offers only the older checker interface, so the getter has to translate both its question and
// its answer. The inspect function must be set before use, since calling an empty one throws.
class OlderChecker : public vyr::Implements<ICertificateChecker>
{
public:
    vyr::result_t GetCertificateStatus(const CertificateCheckInfo* info, ShortCertificateStatus* status) override
    {
        inspect(*info);
        *status = {CertificateStatus::Trusted, 60, {}, VerdictSource::Thumbprint};
        // A success code other than sOK, which the getter is expected to turn into sOK.
        return vyr::sFalse;
    }

    std::function<void(const CertificateCheckInfo&)> inspect;
};

TEST_F(CertificateModel, TheCheckerIsToldAboutTheCertificateThroughEitherInterface)
{
    const auto certificate = Load(leaf_.der);
    const auto older = vyr::MakeObject<OlderChecker>();
    older->inspect = [&](const CertificateCheckInfo& info) {
        // The serial number 0x0A1B2C is given lowest byte first.
        EXPECT_TRUE(info.certificateSerialNumber == u"2c 1b 0a");
        EXPECT_TRUE(info.issuerName == u"CN=Root, O=Example");
        EXPECT_EQ(info.chainType, ChainType::Timestamp);
        EXPECT_EQ(info.certificateThumbprint.size(), GetDigestSize(info.thumbprintHashType));
        EXPECT_EQ(info.publicKeyType, PublicKeyType::Ecdsa);
        // An uncompressed point takes one prefix byte and two 32-byte coordinates: 1 + 32 + 32 =
        // 65.
        EXPECT_EQ(info.certificatePublicKey.size(), 65U);
        EXPECT_EQ(info.signingTime, now_);
        EXPECT_EQ(info.notBefore, StartOfYear(2010));
        EXPECT_EQ(info.notAfter, StartOfYear(2040));
    };

    CustomCertificateStatus status;
    const auto ask = [&](vyr::IObject* checker) {
        const auto time = VerificationTimeStamp::Choose(now_, StartOfYear(2030));
        return CertificateStatusGetter(tracer_, checker, time, ChainType::Timestamp)
            .GetCertificateStatus({certificate.get()}, &status);
    };
    EXPECT_EQ(ask(older.get()), vyr::sOK);
    // Having no checker is reported by a code of its own and leaves the status untouched, so the
    // next line still finds the older checker's answer. A certificate stands in for an object with
    // neither checker interface.
    EXPECT_EQ(ask(nullptr), ProviderResult::NoCustomStatus);
    EXPECT_EQ(status, (CustomCertificateStatus{CertificateStatus::Trusted, 60, {}, VerdictSource::Thumbprint}));
    EXPECT_EQ(ask(certificate.get()), vyr::errInterfaceNotSupported);
}

TEST_F(CertificateModel, TheCheckersAnswerIsCorrectedForPlaceAndTime)
{
    using enum CertificateStatus;
    const auto root = Load(root_.der);
    const auto ask = [&](CustomCertificateStatus answer, CertificateType type, ChainType chainType) {
        // The double looks its verdicts up by subject name, so this one applies to the root
        // whatever place in a chain it is asked about.
        caller_->verdicts["CN=Root, O=Example"] = answer;
        const CertificateStatusGetter getter(tracer_, static_cast<ICertificateChecker2*>(caller_.get()), {false, now_},
                                             chainType);
        EXPECT_EQ(getter.GetCertificateStatus({root.get(), type}, &answer), vyr::sOK);
        return answer;
    };
    const auto askAsSigner = [&](const auto& answer) { return ask(answer, CertificateType::End, ChainType::Content); };

    // The flag survives only for the end certificate of a content chain. As an intermediate, or in
    // a timestamp chain, the same certificate loses it.
    const CustomCertificateStatus own{Trusted, 5, {}, VerdictSource::Thumbprint, CertificateFlag::SignedByFenwa};
    EXPECT_EQ(askAsSigner(own), own);
    EXPECT_TRUE(ask(own, CertificateType::Intermediate, ChainType::Content).certificateFlags.Empty());
    EXPECT_TRUE(ask(own, CertificateType::End, ChainType::Timestamp).certificateFlags.Empty());

    using Status = CustomCertificateStatus;
    // A distrust that starts exactly at the verification time applies, and its date is removed
    // from the answer. Starting one tick later it does not apply yet, so the whole answer becomes
    // blank. An unknown verdict is blanked too, along with its source and date.
    EXPECT_EQ(askAsSigner(Status{Untrusted, 5, now_}), (Status{Untrusted, 5}));
    EXPECT_EQ(askAsSigner(Status{Untrusted, 5, AddTicks(now_, 1)}), Status{});
    EXPECT_EQ(askAsSigner(Status{Unknown, 5, now_, VerdictSource::Thumbprint}), Status{});
}

} // namespace
} // namespace crypto::crypto_provider
