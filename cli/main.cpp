// vyrcheck: the module's services on the command line.
#include "command.h"

#include <iostream>

namespace cli {
namespace {

struct CommandRow
{
    const char* name;
    const char* help;
    std::unique_ptr<Command> (*make)();
};

// The order here is also that of the choices array in main, which is filled by the same index.
constexpr CommandRow kCommands[] = {
    {"verify", "Tell whether the signatures of files can be trusted", &MakeVerifyCommand},
    {"chain", "Tell whether the certificates of a TLS server can be trusted", &MakeChainCommand},
    {"module", "Tell the signature state of a module by the certificate databases", &MakeModuleCommand},
    {"qel", "Tell whether the qel signatures of files can be trusted", &MakeQelCommand},
    {"package", "Check an unpacked AppX or MSIX package against its signature", &MakePackageCommand},
    {"oval", "Check the XML Signature of an OVAL configuration", &MakeOvalCommand},
    {"hash", "Print the digests of files", &MakeHashCommand},
    {"password", "Rate or generate a password", &MakePasswordCommand},
};

// The parser holds a reference to `chosen` until parsing ends, so a Choice must stay where it is
// meanwhile.
struct Choice
{
    std::unique_ptr<Command> command;
    bool chosen = false;
};

struct CommonOptions
{
    std::string time;
    std::optional<std::uint32_t> traceLevel;
    bool json = false;
};

// Runs before the command, whose verdicts depend on the host's clock and whose trace would
// otherwise lose its first lines.
void Prepare(host::Host& host, const CommonOptions& common)
{
    // The parser refuses an empty value for --at, so an empty text can only mean that the option
    // was not given, and the clock is left as it is.
    if (!common.time.empty())
    {
        const std::optional<vyr::datetime::TimeValue> time = host::ParseTime(common.time);
        if (!time)
            throw host::Error(vyr::errDateTimeSyntax, "--at " + common.time + ": " + host::DescribeBadTime(common.time),
                              host::Error::kWhole);
        host.GetClock().Set(*time);
    }
    if (common.traceLevel)
        host.GetTracer().SetSink(*common.traceLevel, [](std::string_view line) { std::cerr << line << '\n'; });
}

int Run(Command& command, const CommonOptions& common)
{
    Output output(common.json, command.VerdictWidth());
    // For a command that gives verdicts, a failure also reports "trusted" as false, so that a
    // reader of the JSON does not have to infer it from a missing member.
    const auto fail = [&](vyr::result_t code, const char* message) {
        Report report(code);
        output.PrintFailure(command.GivesVerdicts() ? report.Add("trusted", false) : report, message);
    };
    try
    {
        // Created inside the try block, so that a host that cannot start is reported like any
        // other failure, in JSON too.
        host::Host host;
        Prepare(host, common);
        command.Run(host, output);
    }
    catch (const host::Error& error)
    {
        fail(error.Code(), error.what());
    }
    catch (const std::exception& error)
    {
        fail(vyr::errUnspecified, error.what());
    }

    // A stream that failed once stays failed, so this also catches an earlier line that could not
    // be written, for instance to a full disk. Without it such a run could still end with the
    // status for trusted.
    if (std::cout.flush())
        return output.ExitStatus();
    PrintError("cannot write the output");
    return kExitError;
}

} // namespace
} // namespace cli

// The handler of the whole function covers what is thrown while the arguments are declared and
// parsed; Run handles the exceptions of the command itself.
int main(int argc, char** argv)
try
{
    using namespace cli;

    CommonOptions common;
    // Declared outside ParseArguments, because the options are bound to these variables by
    // reference and the chosen command is still needed after the parser is gone.
    Choice choices[std::size(kCommands)];
    const std::optional<int> status = ParseArguments(argc, argv, [&](Options& options) {
        options.Text({"--at", "TIME", "Judge at this time, such as 2020-01-01T00:00:00Z, and not now"}, common.time);
        options.Number(
            {"--trace", "LEVEL", "Write the module's trace to standard error: 300 errors to 800 detail"},
            common.traceLevel,
            {static_cast<std::uint32_t>(vyr::TraceLevel::Error), static_cast<std::uint32_t>(vyr::TraceLevel::Debug)});
        options.Switch("--json",
                       "Print one JSON object a line. A text that is not UTF-8, such as a file's name, has U+FFFD in "
                       "place of each stray byte, and its exact bytes follow in hexadecimal under its name with "
                       "\"Hex\" behind it, as in \"fileHex\"",
                       common.json);
        for (std::size_t i = 0; i < std::size(kCommands); ++i)
        {
            // Every command is created, though one runs, since its options need its members to be
            // bound to.
            choices[i].command = kCommands[i].make();
            Options own = options.Subcommand(kCommands[i].name, kCommands[i].help, choices[i].chosen);
            choices[i].command->Declare(own);
        }
    });
    if (status)
        return *status;

    // The parser accepts exactly one subcommand, so the first one found is the only one.
    for (const Choice& choice : choices)
    {
        if (choice.chosen)
            return Run(*choice.command, common);
    }
    return kExitError;
}
catch (const std::exception& error)
{
    cli::PrintError(error.what());
    return cli::kExitError;
}
