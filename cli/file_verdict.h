// What the subcommands that ask the file verifier share: whom to trust, and how its verdict is printed.
#pragma once

#include "options.h"
#include "output.h"

#include <crypto/crypto_provider/provider_result.h>
#include <host/file_verifier.h>
#include <host/host.h>

#include <algorithm>

namespace cli {

/// The times by which a certificate that is not valid yet is told from one that has expired, which the flags do not.
struct SignerTimes
{
    vyr::datetime::TimeValue validFrom;
    vyr::datetime::TimeValue validTo;
    /// What the signature tells; unset when it tells nothing.
    vyr::datetime::TimeValue signingTime;
    /// The host's clock.
    vyr::datetime::TimeValue now;
};

/// "trusted", "expired", "not yet valid", "unsigned" and so on. "revocation unknown" only where the module said why
/// (`revocationCause`): a chain of unknown revocation and one that is not trusted for another reason, on a signer whose
/// revocation no list told, have the same flags.
const char* ToVerdictWord(filesystem_services::VerificationResultFlags flags, const SignerTimes& times,
                          std::string_view revocationCause = {}) noexcept;

/// Runs `verify`, and gives what the module's trace says of why revocation is unknown, or nothing.
template <class Verification>
std::string WatchRevocationCause(host::Host& host, const Verification& verify)
{
    host.GetTracer().StartWatching(std::string(crypto::crypto_provider::kRevocationUnknownCause));
    try
    {
        verify();
    }
    catch (...)
    {
        host.GetTracer().StopWatching();
        throw;
    }
    const std::string traced = host.GetTracer().StopWatching();
    return traced.substr(std::min(traced.size(), crypto::crypto_provider::kRevocationUnknownCause.size()));
}

/// The names of the checks that were skipped, by the verifier's flags that were asked for or by what it reports.
std::vector<std::string> FindSkippedChecks(filesystem_services::VerificationFlags requested,
                                           filesystem_services::VerificationResultFlags reported);

/// Names each of the verifier's flags, and what it leaves out.
const char* DescribeVerificationFlags();

/// Throws host::Error for a bit that DescribeVerificationFlags does not name.
void CheckVerificationFlags(std::uint32_t flags);

void DeclareTrustOptions(Options& options, host::TrustSources& trust);

/// `now` is the host's clock, and `requested` the flags that the verifier was given.
void PrintFileVerdict(Output& output, const std::string& file, vyr::result_t code,
                      const filesystem_services::VerificationResult2& result, vyr::datetime::TimeValue now,
                      filesystem_services::VerificationFlags requested, std::string_view revocationCause = {});

/// The line's subject and the report's member for a verdict of unknown revocation whose cause the module gave.
std::string DescribeRevocationCause(Report& report, std::string_view word, std::string_view cause,
                                    const std::string& subject);

} // namespace cli
