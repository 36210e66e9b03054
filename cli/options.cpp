#include "options.h"

#include "output.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>

namespace cli {
namespace {

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

/// Whether `name`, such as "--crl", is an option of `app` or of one of its subcommands that takes a value.
bool TakesValue(const CLI::App& app, const std::string& name)
{
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option && option->get_items_expected_min() > 0)
        return true;
    const std::vector<const CLI::App*> subcommands = app.get_subcommands({});
    return std::any_of(subcommands.begin(), subcommands.end(),
                       [&name](const CLI::App* subcommand) { return TakesValue(*subcommand, name); });
}

/// CLI11 reads an operand such as [a,b] as a list, and would have other files checked than the one named; and it takes
/// --name= of an option with a value for --name alone, whose value would then be the next argument. So such an argument
/// travels with a NUL behind it, which no real argument can hold, and the option's value is empty, as written.
std::string Shield(const CLI::App& app, const std::string& argument)
{
    const bool emptyValue = argument.starts_with("--") && argument.ends_with('=') &&
                            TakesValue(app, argument.substr(0, argument.size() - 1));
    return argument.starts_with('[') || emptyValue ? argument + '\0' : argument;
}

std::string Unshield(const std::string& argument)
{
    return argument.substr(0, argument.find('\0'));
}

/// An empty path would otherwise mean the current folder to one reader and nothing to another, and an empty time
/// would mean now. An empty operand is left for the subcommand, which names it beside the other files.
std::string RefuseEmpty(std::string& value)
{
    return value.empty() ? "an empty argument names nothing" : "";
}

void Describe(CLI::Option* added, const Option& option)
{
    added->type_name(option.value)->required(option.required)->transform(&Unshield);
    if (!added->get_positional())
        added->check(CLI::Validator(&RefuseEmpty, ""));
}

void AddNumber(CLI::App& app, const Option& option, int base, Range range, std::optional<std::uint32_t>& value)
{
    const auto parse = [name = option.name, base, range, &value](const std::string& text) {
        const char* const first = text.data() + (base == kHexadecimal && text.starts_with("0x") ? 2 : 0);
        const char* const last = text.data() + text.size();
        const auto [end, error] = std::from_chars(first, last, value.emplace(), base);
        if (error != std::errc() || end != last)
            throw CLI::ValidationError(name, "'" + text + "' is not a valid number");
        if (*value < range.min || *value > range.max)
            throw CLI::ValidationError(name, "'" + text + "' is not from " + std::to_string(range.min) + " to " +
                                                 std::to_string(range.max));
    };
    Describe(app.add_option_function<std::string>(option.name, parse, option.help), option);
}

/// The subcommand that was chosen last, or the program.
const CLI::App& Innermost(const CLI::App& app)
{
    const std::vector<const CLI::App*> chosen = app.get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
    return chosen.empty() ? app : Innermost(*chosen.front());
}

std::string ListSubcommands(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* subcommand : app.get_subcommands(std::function<bool(const CLI::App*)>()))
        names.push_back(subcommand->get_name());
    return ListChoices(names);
}

/// The name of an option that takes one value, and refuses a second, but was given several times in `app` or a
/// subcommand that it chose, and how often; empty when there is none. A list option is repeated by right.
std::pair<std::string, std::size_t> FindRepeatedOption(const CLI::App& app)
{
    for (const CLI::Option* option : app.get_options())
    {
        if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw &&
            option->get_items_expected_max() == 1 && !option->get_positional() && option->count() > 1)
            return {option->get_name(), option->count()};
    }
    for (const CLI::App* subcommand : app.get_subcommands())
    {
        if (auto repeated = FindRepeatedOption(*subcommand); !repeated.first.empty())
            return repeated;
    }
    return {};
}

/// An argument that CLI11 took for an option, though none has its name, such as a file named -x.exe; CLI11 leaves it
/// aside, and may then say only that a file is required. Empty when there is none.
std::string FindUnknownOption(const std::vector<std::string>& left)
{
    const auto unknown = std::ranges::find_if(left, [](const std::string& argument) {
        return argument.size() > 1 && argument.starts_with('-') && argument != "--";
    });
    return unknown == left.end() ? "" : Unshield(*unknown);
}

/// A word in the place of a subcommand is named, which CLI11 would pass over for the want of a subcommand.
std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error)
{
    if (const auto [name, count] = FindRepeatedOption(app); !name.empty())
        return name + ": given " + std::to_string(count) + " times, but it takes one value";
    const CLI::App& innermost = Innermost(app);
    const std::vector<std::string> left = app.remaining(true);
    if (innermost.get_require_subcommand_min() == 0 || innermost.get_subcommands().size() != 0)
    {
        if (const std::string unknown = FindUnknownOption(left); !unknown.empty() && &innermost != &app)
            return "'" + unknown + "' is no option of " + innermost.get_name() +
                   ": -- ends the options, so a file whose name begins with '-' goes after it";
        return error.what();
    }
    if (left.empty() || left.front().starts_with('-'))
        return "a subcommand is required: " + ListSubcommands(innermost);
    const std::string of = &innermost == &app ? "" : " of " + innermost.get_name();
    return "'" + Unshield(left.front()) + "' is no subcommand" + of + ": " + ListSubcommands(innermost);
}

} // namespace

void Options::Text(const Option& option, std::string& value)
{
    Describe(app_.add_option(option.name, value, option.help), option);
}

void Options::List(const Option& option, std::vector<std::string>& values)
{
    const auto store = [&values](const CLI::results_t& given) {
        values = given;
        return true;
    };
    CLI::Option* const added = app_.add_option(option.name, store, option.help);
    added->take_all();
    if (added->get_positional())
        added->expected(1, -1)->allow_extra_args();
    Describe(added, option);
}

void Options::Number(const Option& option, std::optional<std::uint32_t>& value, Range range)
{
    AddNumber(app_, option, kDecimal, range, value);
}

void Options::Hex(const Option& option, std::optional<std::uint32_t>& value)
{
    AddNumber(app_, option, kHexadecimal, {}, value);
}

void Options::Switch(const char* name, const char* help, bool& value)
{
    app_.add_flag(name, value, help);
}

Options Options::Subcommand(const char* name, const char* help, bool& chosen)
{
    app_.require_subcommand(1);
    return Options(*app_.add_subcommand(name, help)->fallthrough()->callback([&chosen] { chosen = true; }));
}

std::optional<int> ParseArguments(int argc, char** argv, const std::function<void(Options&)>& declare)
{
    CLI::App app("Checks signatures and certificates with the verification module.", "vyrcheck");
    app.footer("--at TIME, --trace LEVEL and --json go with every subcommand.\n"
               "Exit status: 0 all trusted, 1 something is not, 2 bad usage or a check that could not run.");
    // An option that takes one value refuses a second, which would otherwise replace the first unseen.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    app.set_version_flag("--version", "vyrcheck " VYRCHECK_VERSION, "Print the version");
    Options options(app);
    declare(options);

    std::vector<std::string> lastToFirst;
    for (int i = argc - 1; i > 0; --i)
        lastToFirst.push_back(Shield(app, argv[i]));
    try
    {
        app.parse(lastToFirst);
        return std::nullopt;
    }
    catch (const CLI::Success& help)
    {
        return app.exit(help);
    }
    catch (const CLI::ParseError& error)
    {
        PrintError(DescribeParseError(app, error) + " (see --help)");
        return kExitError;
    }
}

} // namespace cli
