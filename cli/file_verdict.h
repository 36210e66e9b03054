// What the subcommands that ask the file verifier share: whom to trust, and how its verdict is printed.
#pragma once

#include "options.h"
#include "output.h"

#include <host/file_verifier.h>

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

/// "trusted", "expired", "not yet valid", "unsigned" and so on.
const char* ToVerdictWord(filesystem_services::VerificationResultFlags flags, const SignerTimes& times) noexcept;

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
                      filesystem_services::VerificationFlags requested);

} // namespace cli
