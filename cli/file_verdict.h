// What the subcommands that ask the file verifier share: whom to trust, and how its verdict is printed.
#pragma once

#include "options.h"
#include "output.h"

#include <host/file_verifier.h>

namespace cli {

/// "trusted", "expired", "unsigned" and so on.
const char* ToVerdictWord(filesystem_services::VerificationResultFlags flags) noexcept;

void DeclareTrustOptions(Options& options, host::TrustSources& trust);

void PrintFileVerdict(Output& output, const std::string& file, vyr::result_t code,
                      const filesystem_services::VerificationResult2& result);

} // namespace cli
