// What vyrcheck prints, for people or as JSON, and the exit status that follows from it.
#pragma once

#include <vyr/datetime.h>
#include <vyr/result.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cli {

inline constexpr int kExitTrusted = 0;
inline constexpr int kExitNotTrusted = 1;
inline constexpr int kExitError = 2;

/// The verdict of a file that would be trusted but for a check that was skipped, which may have found it tampered,
/// revoked or signed by someone untrusted.
inline constexpr std::string_view kNotFullyChecked = "not fully checked";
/// The verdict of a file whose signer's revocation could not be told, the longest verdict of a file.
inline constexpr std::string_view kRevocationUnknown = "revocation unknown";
/// The width of the verdict column, which the longest verdict of a file fills: the same whatever the flags, so that
/// the columns of two runs line up.
inline constexpr std::size_t kVerdictWidth = kRevocationUnknown.size();

/// 0x0000001F
std::string Hex(std::uint32_t value);
std::string ToText(std::u16string_view text);
/// Replaces control characters, with which a signer's name could forge a line or steer the terminal. Leaves bytes
/// that are not UTF-8 as they are.
std::string Printable(std::string_view text);
/// "a, b or c"
std::string ListChoices(const std::vector<std::string>& names);
/// One line on standard error.
void PrintError(std::string_view message);

/// The names of the flags that are set, from a table of {flag, name}.
template <class Flags, class Table>
std::vector<std::string> ToFlagNames(Flags flags, const Table& table)
{
    std::vector<std::string> names;
    for (const auto& [flag, name] : table)
    {
        if (flags.Has(flag))
            names.emplace_back(name);
    }
    return names;
}

/// Behind the name of a member whose text is not UTF-8, such as "file", the name of one with its bytes in hexadecimal.
inline constexpr const char* kBytesSuffix = "Hex";

/// One JSON object. Its members keep their order, and "code" comes first.
class Report
{
public:
    using Value = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

    explicit Report(vyr::result_t code) { Add("code", Hex(static_cast<std::uint32_t>(code))); }

    Report& Add(const char* name, Value value);
    // These leave out an empty text and a time that is not set.
    Report& AddText(const char* name, std::string text);
    Report& AddTime(const char* name, vyr::datetime::TimeValue time);

    std::string ToJson() const;

private:
    std::vector<std::pair<const char*, Value>> members_;
};

/// The members with which every verdict on a file begins.
template <class Flags, class Table>
Report MakeFileReport(vyr::result_t code, bool trusted, const std::string& file, Flags flags, const Table& flagNames)
{
    Report report(code);
    report.Add("trusted", trusted)
        .Add("file", file)
        .Add("flags", Hex(flags.Bits()))
        .Add("flagNames", ToFlagNames(flags, flagNames));
    return report;
}

class Output
{
public:
    /// `verdictWidth` is the length of the longest verdict.
    explicit Output(bool json, std::size_t verdictWidth = kVerdictWidth) noexcept
        : json_(json), verdictWidth_(verdictWidth)
    {}

    /// The report, or for people the line.
    void Print(const Report& report, std::string_view line) const;
    /// The same with an aligned line; a verdict that is not trusted sets the exit status.
    void PrintVerdict(const Report& report, bool trusted, std::string_view verdict, std::string_view signer,
                      std::string_view subject);
    /// For a check that could not run. The message names the file and the reason.
    void PrintFailure(const Report& report, std::string_view message);

    int ExitStatus() const noexcept { return status_; }

private:
    bool json_;
    std::size_t verdictWidth_;
    int status_ = kExitTrusted;
};

} // namespace cli
