// vyrcheck module: the signature state of a module, as the certificate databases have it.
#include "command.h"
#include "file_verdict.h"

#include <host/certificate_databases.h>
#include <host/file_problem.h>
#include <host/signature_checker.h>
#include <host/signature_state_file.h>
#include <host/streams.h>
#include <vyr/format.h>

namespace cli {
namespace {

using namespace crypto::signature_checking;

/// This host gives the system trust layer neither roots nor catalogues, so asking it would only cost time.
constexpr SignatureCheckFlags kRequest = SignatureCheckFlag::CheckSignature |
                                         SignatureCheckFlag::DontUseSystemTrustCheck |
                                         SignatureCheckFlag::DontLookupCatalogs;

/// A status that a skipped check leaves open is not trusted.
bool IsFullyTrusted(const SignatureInfo& info)
{
    // No requested flags are passed, so only the checks that the result itself reports as skipped
    // count. One of them is enough to turn a trusted status into false.
    return IsTrusted(info.status) && FindSkippedChecks({}, info.trustFlags).empty();
}

// Serves success and failure alike. On failure it gets an empty SignatureInfo, and AddText and
// AddTime leave out empty texts and unset times, so the report shrinks to what is known instead of
// showing blank members.
Report MakeReport(const std::string& file, vyr::result_t code, const SignatureInfo& info)
{
    Report report = MakeFileReport(code, IsFullyTrusted(info), file, info.trustFlags,
                                   filesystem_services::kVerificationResultFlagNames);
    if (const std::vector<std::string> skipped = FindSkippedChecks({}, info.trustFlags); !skipped.empty())
        report.Add("skippedChecks", skipped);
    report.Add("status", static_cast<std::int64_t>(info.status))
        .AddText("signer", ToText(info.signerCommonName))
        .AddText("organization", ToText(info.signerOrganization))
        .AddText("subject", ToText(info.subject))
        .AddText("issuer", ToText(info.issuer))
        .AddText("serialNumber", ToText(info.serial))
        .AddText("thumbprint", vyr::text::BytesToHexString(info.thumbprint.value).c_str())
        .AddTime("signingTime", info.signedTime)
        .AddTime("validFrom", info.validFrom)
        .AddTime("validTo", info.validTo);
    return report;
}

class ModuleCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        // Neither database is required: a path that is not given stays empty, and the checker is
        // created so that it can work without them.
        options.Text({"--root-db", "F", "The database of trusted roots"}, databases_.rootDatabase);
        options.Text({"--reputation-db", "F", "The database of trusted and distrusted certificates"},
                     databases_.reputationDatabase);
        options.Text({"--index-dir", "DIR", "Where the indexes of the databases are kept, and not beside them"},
                     databases_.indexFolder);
        options.Text({"--state", "F", "Keeps the verdict for the next run; whoever can write it decides that verdict"},
                     statePath_);
        options.Text({"FILE", "", "The module to check", true}, file_);
    }

    // The handler belongs to the whole function, so it can use members such as file_ but none of
    // the locals, and therefore reports an empty SignatureInfo. Exceptions other than host::Error
    // go on to Run in main.cpp.
    void Run(host::Host& host, Output& output) override
    try
    {
        // Filled from inside the lambda, as WatchRevocationCause hands back the traced cause and
        // not the result of the call.
        SignatureInfo info;
        // A verdict that a saved state gives was not reached now, so its trace tells no cause.
        const std::string cause = WatchRevocationCause(host, [&] { info = GetSignature(host); });
        const SignerTimes times{.validFrom = info.validFrom,
                                .validTo = info.validTo,
                                .signingTime = info.signedTime,
                                .now = host.GetClock().GetCurrentTime()};
        const bool trusted = IsFullyTrusted(info);
        Report report = MakeReport(file_, vyr::sOK, info);
        // When the status is trusted but a check was skipped, the flags alone could give a word
        // that contradicts the exit status, so kNotFullyChecked takes its place. In the other
        // cases the flags, times and cause choose the word.
        const std::string_view word =
            IsTrusted(info.status) && !trusted ? kNotFullyChecked : ToVerdictWord(info.trustFlags, times, cause);
        // Must come before PrintVerdict, because it can add a member to the report as well as give
        // the line's subject.
        const std::string subject = DescribeRevocationCause(report, word, cause, file_);
        output.PrintVerdict(report, trusted, word, ToText(info.signerCommonName), subject);
    }
    catch (const host::Error& error)
    {
        output.PrintFailure(MakeReport(file_, error.Code(), {}), error.what());
    }

private:
    // The order matters: the trust settings and the databases are registered with the host before
    // the checker that relies on them is created, and the state is loaded before the check and
    // saved after it.
    SignatureInfo GetSignature(const host::Host& host) const
    {
        // Two databases can bear one version, by which alone the module tells them apart.
        std::optional<host::SignatureStateFile> stateFile;
        // Without --state the optional stays unset, and nothing is loaded or saved. The state is
        // tied to the paths of the module and both databases and to the host's build; a database
        // that was not given goes in as an empty path. The lambda holds `this`, which is fine as
        // the state file lives only as long as this call.
        if (!statePath_.empty())
            stateFile.emplace(
                statePath_, std::vector{file_, databases_.rootDatabase, databases_.reputationDatabase},
                [this](const std::string& path) { return FindIndexProblem(path); }, host.GetBuild());

        host::ConfigureSystemTrust(host, {});
        host::RegisterCertificateDatabases(host, databases_);
        const auto checker = host::CreateSignatureChecker(host, {.canWorkWithoutDatabases = true});
        const auto stream = host::OpenFile(file_);

        // Goes in as the saved verdict, or empty, and comes out as what the next run should find.
        vyr::Bytes state = stateFile ? stateFile->Load() : vyr::Bytes();
        SignatureInfo info;
        host::CheckPath(checker->GetSignature(stream.get(), kRequest, &state, &info), file_);
        // Reached only when the check itself succeeded, so a run that fails does not replace the
        // state that an earlier one saved.
        if (stateFile)
            stateFile->Save(state);
        return info;
    }

    /// Both the state's path and the file that a link there leads to are asked.
    std::string FindIndexProblem(const std::string& path) const
    {
        // An empty result means that the path is free to use. Otherwise the text is a phrase
        // without a subject, to be read after the path, as in "may be an index file of roots.db,
        // which the database provider replaces and removes".
        const std::string database = host::FindIndexOwner(databases_, path);
        return database.empty()
                   ? database
                   : "may be an index file of " + database + ", which the database provider replaces and removes";
    }

    host::CertificateDatabases databases_;
    std::string statePath_;
    std::string file_;
};

} // namespace

std::unique_ptr<Command> MakeModuleCommand()
{
    return std::make_unique<ModuleCommand>();
}

} // namespace cli
