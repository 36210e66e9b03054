// How a subcommand declares its arguments. Each is bound to a variable that is filled before the subcommand runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

/// An option's name, what its value is called in the help, and the help.
struct Option
{
    const char* name;
    const char* value;
    const char* help;
    bool required = false;
};

/// The values that a number may take, both included.
struct Range
{
    std::uint32_t min = 0;
    std::uint32_t max = UINT32_MAX;
};

/// A name without dashes is an operand. An option takes one value each time that it is given, and never an empty one.
class Options
{
public:
    explicit Options(CLI::App& app) noexcept : app_(app) {}

    void Text(const Option& option, std::string& value);
    void List(const Option& option, std::vector<std::string>& values);
    void Number(const Option& option, std::optional<std::uint32_t>& value, Range range = {});
    /// With or without "0x".
    void Hex(const Option& option, std::optional<std::uint32_t>& value);
    void Switch(const char* name, const char* help, bool& value);

    /// One of several, of which exactly one must be chosen.
    Options Subcommand(const char* name, const char* help, bool& chosen);

private:
    CLI::App& app_;
};

/// Declares the arguments through `declare` and parses them. Gives the exit status when that ends the program: after
/// the help, or after a line about bad usage.
std::optional<int> ParseArguments(int argc, char** argv, const std::function<void(Options&)>& declare);

} // namespace cli
