// The provider under test, and a caller whose opinions a test dictates.
#pragma once

#include <internal/crypto_provider/crypto_provider.h>
#include <support/certificate_factory.h>
#include <support/test_host.h>
#include <vyr/framework.h>

#include <gtest/gtest.h>

#include <map>

namespace crypto::crypto_provider {

inline void PrintTo(const ChainStatus& status, std::ostream* stream)
{
    *stream << vyr::Format(status).view();
}

/// Midnight UTC of the first of January.
vyr::datetime::TimeValue StartOfYear(std::uint16_t year);
vyr::datetime::TimeValue AddTicks(vyr::datetime::TimeValue time, std::int64_t ticks);

class FakeCaller : public vyr::Implements<ICertificateChecker2, ITrustedCertificateProvider>
{
public:
    vyr::result_t GetCertificateStatus(const CertificateCheckInfo* info, CustomCertificateStatus* status) override;
    vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::ByteRange>* parents) override;

    /// By rendered subject, such as "CN=Root".
    std::map<std::string, CustomCertificateStatus> verdicts;
    /// Offered as the parents of every certificate.
    std::vector<test::Bytes> roots;
    vyr::result_t checkerResult = vyr::sOK;
    std::vector<CertificateType> askedTypes;
};

class ProviderFixture : public testing::Test
{
protected:
    vyr::intrusive_ptr<ICertificate> Load(const test::Bytes& body) const;
    vyr::intrusive_ptr<ICertificateStore> MakeStore(const std::vector<test::Bytes>& bodies) const;
    /// Leaf first.
    vyr::intrusive_ptr<ICertificateChain> Wrap(const std::vector<test::Bytes>& bodies, ChainStatus status = {}) const;

    struct Built
    {
        vyr::result_t result;
        ChainList chains;
    };

    /// Runs the own builder alone, at `now_`, for `caller_`.
    Built BuildOwn(const test::Bytes& leaf, const std::vector<test::Bytes>& untrusted) const;

    static ChainStatus StatusOf(const vyr::intrusive_ptr<ICertificateChain>& chain);
    static std::uint32_t LengthOf(const vyr::intrusive_ptr<ICertificateChain>& chain);

    const vyr::datetime::TimeValue now_ = StartOfYear(2020);
    test::TestHost host_;
    const vyr::TracerHolder tracer_ = vyr::GetInterface<vyr::ITracer>(host_.Locator());
    const vyr::intrusive_ptr<ICryptoProvider> provider_ = uefi::CreateCryptoProvider(host_.Context());
    vyr::intrusive_ptr<FakeCaller> caller_ = vyr::MakeObject<FakeCaller>();
};

} // namespace crypto::crypto_provider
