// vyrcheck verify: the file verifier's verdict on each file.
#include "command.h"
#include "file_verdict.h"

namespace cli {
namespace {

using namespace filesystem_services;

// Verifies the named files one after another with one verifier and one set of settings, and prints
// a verdict for each. Declare ties the command line to the members that Run reads, so the options
// must be declared and parsed before Run is called. Problems with catalogues are reported before
// the first verdict.
class VerifyCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        DeclareTrustOptions(options, trust_);
        options.Text({"--catalogs", "DIR",
                      "Catalogues that may vouch for a file: every file below the folder; one that is no catalogue is "
                      "named on standard error and passed over"},
                     trust_.catalogs);
        options.Hex({"--flags", "HEX", DescribeVerificationFlags()}, flags_);
        options.List({"FILE", "", "The files to verify", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        // Missing flags count as 0, both here and in the settings below.
        CheckVerificationFlags(flags_.value_or(0));
        const host::FileVerifier verifier(host, trust_);
        // A folder of catalogues often holds other files too, so they leave the exit status as it is.
        for (const std::string& problem : verifier.GetNonCatalogues())
            PrintError(problem + "; passed over");
        const VerificationSettings2 settings = verifier.MakeSettings(VerificationFlags(flags_.value_or(0)));
        for (const std::string& file : files_)
        {
            // A fresh result for each file keeps the findings on one file out of the next verdict.
            VerificationResult2 result;
            vyr::result_t code = vyr::sOK;
            // The call returns the revocation cause, so the lambda hands the verification code out
            // by reference.
            const std::string cause =
                WatchRevocationCause(host, [&] { code = verifier.Verify(file, settings, result); });
            PrintFileVerdict(output, file, code, result, host.GetClock().GetCurrentTime(), settings.flags, cause);
        }
    }

private:
    host::TrustSources trust_;
    std::optional<std::uint32_t> flags_;
    std::vector<std::string> files_;
};

} // namespace

std::unique_ptr<Command> MakeVerifyCommand()
{
    return std::make_unique<VerifyCommand>();
}

} // namespace cli
