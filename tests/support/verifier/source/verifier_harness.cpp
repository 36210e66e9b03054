/*
 * Sets up a host with a fixed clock, long revocation waits and optional tracing, then verifies
 * streams or paths with it and reduces each outcome to a code and flags. The host is prepared
 * while the harness is being constructed, so that its services are registered before the verifier
 * exists. Stream and path calls share the harness's settings and overwrite its result, so read the
 * result before the next call.
 */
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <host/streams.h>
#include <os/process.h>
#include <support/verifier_harness.h>
#include <vyr/text/encoding.h>

#include <iostream>

namespace test {
namespace {

host::Host& Prepare(host::Host& host, const std::string& time, const std::function<void(host::Host&)>& prepare)
{
    host.GetClock().Set(host::ParseTime(time).value());
    WaitForRevocationChecksAsLongAsAllowed(host);
    if (const auto level = os::GetVariable("VYR_TRACE"))
        host.GetTracer().SetSink(static_cast<std::uint32_t>(std::stoul(*level)),
                                 [](std::string_view line) { std::cerr << line << '\n'; });
    // Runs last, so the callback finds the clock, the waits and the trace already set.
    if (prepare)
        prepare(host);
    return host;
}

} // namespace

void WaitForRevocationChecksAsLongAsAllowed(host::Host& host)
{
    using namespace crypto::crypto_provider;
    // The module bounds the wait for a whole chain by half a minute, which this reaches for a chain of one certificate.
    // The lists of the tests are files, so the time that the setting also grants a download is never used.
    constexpr std::uint32_t kLongestWaitMs = 30'000;
    CrlRetrievalSettings settings{.crlSingleCheckTimeout = kLongestWaitMs};
    host.GetLocator().Register<ICrlRetrievalSettings>(
        host.Create<ICrlRetrievalSettings>(kCrlRetrievalSettingsClassId, &settings));
}

std::string Pki(std::string_view name)
{
    return SourcePath("tests/fixtures/pki/").append(name);
}

bool Verdict::IsTrusted() const noexcept
{
    using namespace filesystem_services;
    // Either sign is enough: a code other than sOK still counts as trusted when the Trusted flag
    // is set.
    return code == vyr::sOK || VerificationResultFlags(flags).Has(VerificationResultFlag::Trusted);
}

std::ostream& operator<<(std::ostream& stream, const Verdict& verdict)
{
    // Returns the stream to decimal, or later numbers would print in hexadecimal.
    stream << host::DescribeResult(verdict.code) << ", flags 0x" << std::hex << verdict.flags << std::dec;
    for (const auto& [flag, name] : filesystem_services::kVerificationResultFlagNames)
    {
        if (filesystem_services::VerificationResultFlags(verdict.flags).Has(flag))
            stream << ' ' << name;
    }
    return stream;
}

// Members initialize in the order of their declaration: the host exists before Prepare receives
// it, and the verifier before it makes the settings.
VerifierHarness::VerifierHarness(const host::TrustSources& trust, const std::string& time,
                                 const std::function<void(host::Host&)>& prepare)
    : verifier(Prepare(host, time, prepare), trust), settings(verifier.MakeSettings())
{}

Verdict VerifierHarness::Verify(vyr::ByteRange bytes, std::string_view name)
{
    const auto stream = host::OpenMemory(bytes);
    // The temporary named stream lives until the end of this full expression, so the raw pointer
    // stays valid throughout the nested call.
    return Verify(name.empty() ? stream.get() : vyr::CreateNamedFileIo(stream, vyr::text::ToUtf16(name)).get());
}

Verdict VerifierHarness::Verify(vyr::IIO* stream)
{
    // Cleared so that nothing from the previous call shows in this verdict.
    result = {};
    const vyr::result_t code = verifier.GetVerifier().VerifySignatureByIo(stream, &settings, &result);
    return {code, result.flags.Bits()};
}

Verdict VerifierHarness::VerifyFile(const std::string& path)
{
    result = {};
    const vyr::result_t code = verifier.Verify(path, settings, result);
    return {code, result.flags.Bits()};
}

} // namespace test
