/*
 * Answers for the clock and the certificate checker from fields that a test sets, and runs a file
 * verifier that uses them. The constructor registers the clock and then creates the crypto
 * provider from the same host. `Verify` builds a new verifier and works on its own copy of
 * `settings_`, so flags passed to one call do not reach the next.
 */
#include "signature_test.h"

#include <internal/file_signature_verifier/class_factories.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

namespace filesystem_services::authenticode {

std::string Fixture(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/file_signature_verifier/signatures/fixtures/" + name);
}

std::string Image(const std::string& name)
{
    return test::SourcePath("tests/component/crypto/file_signature_verifier/fixtures/" + name);
}

TimeValue Year(int year)
{
    return TimeValue(test::StartOfYear(year));
}

std::string Narrow(const vyr::u16string_t& text)
{
    return vyr::text::ToUtf8(text).c_str();
}

vyr::result_t Checker::GetCertificateStatus(const crypto::crypto_provider::CertificateCheckInfo* info,
                                            CustomCertificateStatus* status)
{
    *status = {};
    // The last match wins, and a map goes in key order: an empty key matches every subject and
    // sorts first, so it is a default that any longer matching piece overrides. A subject without
    // a match keeps the empty status.
    for (const auto& [name, known] : statuses)
    {
        if (info->subjectName.find(name) != std::u16string_view::npos)
            *status = known;
    }
    return vyr::sOK;
}

vyr::result_t Checker::FindParentCertificates(vyr::ByteRange /*child*/, vyr::vector_t<vyr::ByteRange>* parents)
{
    parents->assign(roots.begin(), roots.end());
    return vyr::sOK;
}

vyr::result_t Checker::SetSignatureExpirationTime(TimeValue time)
{
    expiration = time;
    return expirationAnswer;
}

std::string Outcome::Flags() const
{
    return vyr::Format(vyr::text::format_hex{flags.Bits()}).c_str();
}

SignatureTest::SignatureTest()
{
    host_.Register<crypto::current_time_provider::ICurrentTimeProvider>(clock_);
    provider_ = crypto::crypto_provider::winapi::CreateCryptoProvider(host_.Locator());
    settings_.checker = static_cast<crypto::crypto_provider::ICertificateChecker2*>(checker_.get());
}

Outcome SignatureTest::Verify(const std::string& path, VerificationFlags flags) const
{
    const auto verifier =
        vyr::query_interface_cast<IFileSignatureVerifier2>(CreateFileSignatureVerifier(host_.Context()));
    VerificationSettings2 settings = settings_;
    settings.flags = flags;

    Outcome outcome;
    outcome.code = verifier->VerifySignatureByFilename(vyr::text::ToUtf16(path).c_str(), &settings, &outcome);
    // Checked here so that a test which compares only flags also proves that the code is `sOK`
    // exactly when `Trusted` is set.
    EXPECT_EQ(outcome.code == vyr::sOK, outcome.flags.Has(ResultFlag::Trusted)) << path;
    return outcome;
}

SignatureVerificationData SignatureTest::NewRecord()
{
    // Records share `result_`, so read what one of them left before asking for the next.
    result_ = {};
    return {clock_->now, &settings_, &result_, provider_.get()};
}

} // namespace filesystem_services::authenticode
