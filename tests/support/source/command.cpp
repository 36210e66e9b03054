#include <support/command.h>

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace test {

CommandResult RunShell(const std::string& command)
{
    // The tools write and read names in the locale's encoding: under the POSIX locale of a bare system bsdtar will not
    // write a name beyond ASCII at all. A command that is to run under another locale sets its own after this.
    FILE* pipe = popen(("LC_ALL=C.UTF-8; export LC_ALL; " + command).c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);

    CommandResult result;
    char buffer[4096];
    while (const size_t count = fread(buffer, 1, sizeof(buffer), pipe))
        result.output.append(buffer, count);

    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace test
