// A file verifier with a clock, a certificate checker and a system that the test dictates.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/provider_names.h"

#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <support/test_host.h>
#include <support/trust_settings.h>
#include <vyr/implements.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace filesystem_services::authenticode {

/// A file of this folder's fixtures, and one of the signed images of the folder above.
std::string Fixture(const std::string& name);
std::string Image(const std::string& name);

TimeValue Year(int year);
std::string Narrow(const vyr::u16string_t& text);

struct Clock : vyr::Implements<crypto::current_time_provider::ICurrentTimeProvider>
{
    TimeValue GetCurrentTime() override { return now; }

    TimeValue now = Year(2025);
};

struct Checker : vyr::Implements<crypto::crypto_provider::ICertificateChecker2,
                                 crypto::crypto_provider::ITrustedCertificateProvider,
                                 crypto::signature_checking::ICertificateCheckerSignatureExpirationTime>
{
    vyr::result_t GetCertificateStatus(const crypto::crypto_provider::CertificateCheckInfo* info,
                                       CustomCertificateStatus* status) override;
    vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents) override;
    vyr::result_t SetSignatureExpirationTime(TimeValue time) override;

    std::vector<test::Bytes> roots{test::PkiCertificate("root")};
    /// By a piece of the subject's name; the empty one answers for a bare key too.
    std::map<std::u16string, CustomCertificateStatus> statuses;
    vyr::result_t expirationAnswer = vyr::sOK;
    std::atomic<TimeValue> expiration{};
};

/// A result whose flags compare and print as a number.
struct Outcome : VerificationResult2
{
    vyr::result_t code = vyr::errNotInitialized;

    std::string Flags() const;
};

class SignatureTest : public testing::Test
{
protected:
    SignatureTest();

    Outcome Verify(const std::string& path, VerificationFlags flags = {}) const;

    /// A record for calling the processors directly. It fills `result_`.
    SignatureVerificationData NewRecord();

    test::TrustSettings system_;
    test::TestHost host_;
    const vyr::intrusive_ptr<Clock> clock_ = vyr::MakeObject<Clock>();
    const vyr::intrusive_ptr<Checker> checker_ = vyr::MakeObject<Checker>();
    vyr::intrusive_ptr<crypto::crypto_provider::ICryptoProvider> provider_;
    VerificationSettings2 settings_;
    Outcome result_;
};

} // namespace filesystem_services::authenticode
