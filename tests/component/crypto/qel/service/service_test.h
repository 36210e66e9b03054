// The module's qel service in the reference host, with the fixtures' root.
#pragma once

#include <crypto/qel/purposes.h>
#include <gtest/gtest.h>
#include <host/qel_service.h>
#include <host/streams.h>
#include <support/files.h>

namespace test {

using namespace crypto::qel;

inline constexpr auto kRequired = CreateVerifierOption::RevocationDatabaseIsRequired;
inline constexpr auto kOptional = CreateVerifierOption::RevocationDatabaseIsOptional;
inline constexpr vyr::ByteRange kCodeSign = QelCertificatePurposeCodeSign();
inline constexpr vyr::result_t kInvalidFormat = vyr::MakeResult(0xA3330001);
// The class for which the base fixture registers its root; requests for a class without roots
// fail.
inline constexpr std::uint32_t kClass = 7;

using VerifierPtr = vyr::intrusive_ptr<IQelSignatureVerifier>;

inline std::string FixturePath(const std::string& name)
{
    return SourcePath("tests/component/crypto/qel/fixtures/" + name);
}

inline Bytes Fixture(const std::string& name)
{
    return ReadFile(FixturePath(name));
}

/// The flags of a verdict, whose code must agree with them; or the code of a failure, which must have no result.
template <class Call>
std::uint32_t Judge(Call call)
{
    VerificationResultPtr result;
    // A null result after the call marks a failure. An untrusted object is not one: it has a
    // result, and its code is errObjectUntrusted.
    const vyr::result_t code = call(result.put());
    if (!result)
    {
        EXPECT_TRUE(vyr::FAILED(code) && code != vyr::errObjectUntrusted);
        // Flags and failure codes share one return value and stay distinguishable: the codes in
        // these tests have the top bit set, as in 0x80000043, and the flags do not, as in 0x40005.
        return static_cast<std::uint32_t>(code);
    }
    QelVerificationFlags flags;
    result->GetVerificationResultFlags(flags);
    EXPECT_EQ(code, flags.Has(QelVerificationFlag::Trusted) ? vyr::sOK : vyr::errObjectUntrusted);
    return flags.Bits();
}

inline std::uint32_t Verify(const VerifierPtr& verifier, const vyr::intrusive_ptr<vyr::IIO>& stream)
{
    return Judge([&](auto result) { return verifier->VerifyObject(stream.get(), kCodeSign, result); });
}

inline std::uint32_t Verify(const VerifierPtr& verifier, const std::string& name)
{
    return Verify(verifier, host::OpenFile(FixturePath(name)));
}

class QelServiceTest : public ::testing::Test
{
protected:
    QelServiceTest()
    {
        // Installed before the service is registered, so that the trace also covers its creation.
        host_.GetTracer().SetSink(800, [this](std::string_view line) { (trace_ += line) += '\n'; });
        roots_->AddTrustedRoots(kClass, {FixturePath("pki/root.der")});
        service_ = host::RegisterQelService(host_, roots_);
    }

    // Members of derived fixtures, such as verifiers, are already destroyed when this body runs.
    // The service and the locator's registrations must go next, or their references would keep the
    // module from being unloadable.
    ~QelServiceTest() override
    {
        service_.reset();
        host_.GetLocator().Clear();
        EXPECT_TRUE(host_.CanUnloadModule());
    }

    auto UseContainer(const std::string& name) { return host::RegisterQelCrlProvider(host_, FixturePath(name)); }

    vyr::result_t TryCreateVerifier(CreateVerifierOptions options = kRequired, std::uint32_t classId = kClass)
    {
        VerifierPtr verifier;
        return service_->CreateVerifier(classId, options, verifier);
    }

    // Throws when creation fails, so a test can use the result unchecked; TryCreateVerifier is for
    // tests of the code itself.
    VerifierPtr CreateVerifier(CreateVerifierOptions options = kRequired, std::uint32_t classId = kClass)
    {
        VerifierPtr verifier;
        host::Check(service_->CreateVerifier(classId, options, verifier), "no verifier");
        return verifier;
    }

    bool Traced(std::string_view text) const { return trace_.find(text) != std::string::npos; }

    // Declared before the host and so destroyed after it, because the host's trace sink writes
    // here.
    std::string trace_;
    host::Host host_;
    vyr::intrusive_ptr<host::QelRoots> roots_ = vyr::MakeObject<host::QelRoots>();
    vyr::intrusive_ptr<IQelService> service_;
};

} // namespace test
