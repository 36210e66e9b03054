// Runs an independent tool, or vyrcheck, from a test.
#pragma once

#include <string>

namespace test {

struct CommandResult
{
    int status = 0;
    std::string output; ///< Standard output; end the command with 2>&1 to get both streams.
};

/// Runs the command with sh under the locale C.UTF-8, whatever the caller's.
CommandResult RunShell(const std::string& command);

} // namespace test
