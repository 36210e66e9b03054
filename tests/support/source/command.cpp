#include <support/command.h>

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>

namespace test {

CommandResult RunShell(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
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
