// Verifies files through the built module, as a host does.
#pragma once

#include <host/file_verifier.h>
#include <support/files.h>

#include <iosfwd>

namespace test {

/// A file of the test hierarchy, such as "root.pem".
std::string Pki(std::string_view name);

/// Compares and prints as in EXPECT_EQ(harness.Verify(bytes), Verdict(0, 0x29005)).
struct Verdict
{
    Verdict(vyr::result_t resultCode, std::uint32_t resultFlags) noexcept : code(resultCode), flags(resultFlags) {}
    bool operator==(const Verdict&) const = default;

    bool IsTrusted() const noexcept;
    /// With the flags that tell the verdict, and without those that tell who gave it.
    Verdict Masked() const noexcept
    {
        constexpr std::uint32_t kVerdictMask = 0x224F7;
        return {code, flags & kVerdictMask};
    }

    vyr::result_t code;
    std::uint32_t flags;
};

std::ostream& operator<<(std::ostream& stream, const Verdict& verdict);

inline constexpr char kTestTime[] = "2025-01-01T00:00:00Z";

/// Gives each revocation check of the module the longest wait that it allows. The module gives up a check that outlasts
/// its wait, one second for each certificate by default, and then trusts nothing; a machine under load can take that
/// long to run a check of the lists at hand, which takes a few milliseconds when idle, so a verdict would follow the
/// machine's speed. To be called before the host creates a verifier.
void WaitForRevocationChecksAsLongAsAllowed(host::Host& host);

/// With $VYR_TRACE set to a level, the module's trace goes to standard error.
class VerifierHarness
{
public:
    /// `prepare` may register services before the verifier is created.
    explicit VerifierHarness(const host::TrustSources& trust = {.roots = {Pki("root.pem")}},
                             const std::string& time = kTestTime, const std::function<void(host::Host&)>& prepare = {});

    /// As a stream. It has a name, which scripts and catalogues need, only when one is given.
    Verdict Verify(vyr::ByteRange bytes, std::string_view name = {});
    Verdict Verify(vyr::IIO* stream);
    /// By name.
    Verdict VerifyFile(const std::string& path);

    host::Host host;
    host::FileVerifier verifier;
    /// May be changed between calls.
    filesystem_services::VerificationSettings2 settings;
    /// Of the last call.
    filesystem_services::VerificationResult2 result;
};

} // namespace test
