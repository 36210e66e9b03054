// A subcommand of vyrcheck. It calls one interface of the module and prints the answer; it decides nothing.
#pragma once

#include "options.h"
#include "output.h"

#include <host/host.h>

#include <memory>

namespace cli {

struct Command
{
    virtual ~Command() = default;

    virtual void Declare(Options& options) = 0;
    /// Throws host::Error when nothing can be checked at all.
    virtual void Run(host::Host& host, Output& output) = 0;
    /// Whether the subcommand answers "trusted", also when it fails.
    virtual bool GivesVerdicts() const { return true; }
    /// The length of its longest verdict in words.
    virtual std::size_t VerdictWidth() const { return kVerdictWidth; }
};

std::unique_ptr<Command> MakeVerifyCommand();
std::unique_ptr<Command> MakeChainCommand();
std::unique_ptr<Command> MakeModuleCommand();
std::unique_ptr<Command> MakeQelCommand();
std::unique_ptr<Command> MakePackageCommand();
std::unique_ptr<Command> MakeOvalCommand();
std::unique_ptr<Command> MakeHashCommand();
std::unique_ptr<Command> MakePasswordCommand();

} // namespace cli
