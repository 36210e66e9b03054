// vyrcheck password: the entropy of a password, or a new one.
#include "command.h"

#include <crypto/pwdlib/password_evaluator.h>
#include <crypto/pwdlib/password_generator.h>
#include <vyr/format.h>

#include <charconv>
#include <iostream>

namespace cli {
namespace {

using namespace crypto::pwdlib;

// The help text of --length spells out this number itself, so the two must change together.
constexpr std::uint32_t kDefaultLength = 16;
// No symbol occurs twice in a group or in two groups, which the generator would refuse; a symbol
// added here must keep to that.
constexpr const char* kDefaultGroups[] = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789",
                                          "!#$%&*+-=?@^_"};

// Holds only reasons with fixed words. The two that quote the length limit are put together in
// Reason, which looks here after them and falls back on the host's description for any other code.
constexpr std::pair<ResultCode, const char*> kReasons[] = {
    {errInvalidSymbol, "the text is not UTF-8"},
    {errZeroMinLength, "the length is 0"},
    {errMinCountsAboveMinLength, "the groups' minimums add up to more than the length"},
    {errEmptyGroup, "a group is empty"},
    {errDuplicateSymbol, "a symbol occurs twice in a group"},
    {errSymbolInEarlierGroup, "a symbol occurs in two groups"},
    {errAlphabetTooSmall, "there are fewer than two symbols"},
};

std::string Reason(vyr::result_t code)
{
    const std::string limit = std::to_string(kMaxPasswordLength);
    if (code == errLengthLimitExceeded)
        return "the length is above " + limit;
    if (code == errPasswordTooLong)
        return "it is longer than " + limit + " symbols";
    for (const auto& [known, text] : kReasons)
    {
        if (known == code)
            return text;
    }
    return host::DescribeResult(code);
}

void PrintFailure(Output& output, const std::string& action, vyr::result_t code)
{
    output.PrintFailure(Report(code), action + ": " + Reason(code));
}

/// The first line of standard input, without its line end.
std::string ReadPassword()
{
    std::string line;
    std::getline(std::cin, line);
    // getline drops only the line feed, so "abc\r\n" arrives as "abc\r" and loses its carriage
    // return here. When input ends without a line feed, a final carriage return ends no line and
    // stays part of the password.
    if (!std::cin.eof() && line.ends_with('\r'))
        line.pop_back();
    return line;
}

void Evaluate(host::Host& host, Output& output)
{
    const auto evaluator = host.Create<IPasswordEvaluator>(kPasswordEvaluatorClassId);
    PasswordEvaluationResult result;
    const vyr::result_t code = evaluator->EvaluatePassword(vyr::AsBytes(ReadPassword()), result);
    if (vyr::FAILED(code))
        return PrintFailure(output, "cannot evaluate the password", code);

    std::vector<std::string> patterns;
    for (const Sequence& sequence : result.paths)
    {
        // A pattern that several sequences share is listed once for each of them, in path order.
        if (sequence.pattern != SequencePattern::Invalid)
            patterns.emplace_back(GetPatternName(sequence.pattern));
    }
    // The patterns go into the report alone; the line for people has just the entropy.
    output.Print(Report(code).Add("entropy", result.entropy).Add("patterns", patterns),
                 vyr::Format(vyr::text::setprecision(1), result.entropy, " bits"));
}

/// SYMBOLS[:MIN]. A colon that is not followed by a number, and nothing else, is a symbol.
SymbolGroup ParseGroup(std::string_view text)
{
    // The last colon is the one that counts, so "a:b:2" means the symbols "a:b" with a minimum of
    // 2, while "ab:" and "ab:x" are symbols throughout.
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos)
    {
        // A number that is too large leaves this value, which the generator then refuses.
        std::uint32_t minCount = UINT32_MAX;
        const std::string_view number = text.substr(colon + 1);
        // The end pointer alone decides: from_chars passes over all the digits even when the value
        // overflows, yet stops early at "4x" and takes no sign, so "ab:-1" is all symbols.
        if (!number.empty() && std::from_chars(number.begin(), number.end(), minCount).ptr == number.end())
            return {minCount, kUnboundedCount, text.substr(0, colon)};
    }
    return {0, kUnboundedCount, text};
}

PasswordRequirements MakeRequirements(std::uint32_t length, const std::vector<std::string>& groups)
{
    // Both bounds get the same number, so the length is exact.
    PasswordRequirements requirements{length, length};
    for (const std::string& group : groups)
        requirements.groups.push_back(ParseGroup(group));
    // A single --group replaces all the default groups instead of adding to them.
    if (groups.empty())
    {
        // One symbol from each of the four groups needs a length of at least 4. At length 3 those
        // minimums would add up to 4 and be refused, so they drop to 0.
        const std::uint32_t minCount = length >= std::size(kDefaultGroups) ? 1 : 0;
        for (const char* symbols : kDefaultGroups)
            requirements.groups.push_back({minCount, kUnboundedCount, symbols});
    }
    return requirements;
}

void Generate(host::Host& host, Output& output, const PasswordRequirements& requirements)
{
    const auto generator = host.Create<IPasswordGenerator>(kPasswordGeneratorClassId);
    vyr::string_t password;
    // Length and groups come here unchecked, so a mistake in the options surfaces as this call's
    // code.
    const vyr::result_t code = generator->GeneratePassword(&requirements, &password);
    if (vyr::FAILED(code))
        return PrintFailure(output, "cannot generate a password", code);
    output.Print(Report(code).Add("password", std::string(password)), password);
}

class PasswordCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.Subcommand("evaluate", "Tell the entropy of the password on the first line of standard input",
                           evaluate_);
        Options generate = options.Subcommand("generate", "Print a random password", generate_);
        generate.Number({"--length", "N", "The number of symbols, 16 by default"}, length_);
        generate.List({"--group", "SYMBOLS[:MIN]",
                       "Symbols to draw from, at least MIN times; by default letters of both cases, digits and marks"},
                      groups_);
    }

    void Run(host::Host& host, Output& output) override
    {
        if (evaluate_)
            Evaluate(host, output);
        if (generate_)
            Generate(host, output, MakeRequirements(length_.value_or(kDefaultLength), groups_));
    }

    // Both subcommands end in Print or PrintFailure, never in PrintVerdict.
    bool GivesVerdicts() const override { return false; }

private:
    bool evaluate_ = false;
    bool generate_ = false;
    // Unset differs from 0: only a missing --length becomes the default, while an explicit 0
    // reaches the generator.
    std::optional<std::uint32_t> length_;
    std::vector<std::string> groups_;
};

} // namespace

std::unique_ptr<Command> MakePasswordCommand()
{
    return std::make_unique<PasswordCommand>();
}

} // namespace cli
