/*
 * Shortens the paths and function signatures that the compiler supplies to what a trace line
 * needs. The results point into the given strings and allocate nothing, so they live only as long
 * as their input.
 */
#include <vyr/source_location.h>

#include <cstring>

namespace vyr::detail {

const char* SourceFileName(const char* path) noexcept
{
    const char* separator = std::strrchr(path, '/');
    return separator ? separator + 1 : path;
}

const char* StripBuildPathPrefix(const char* path) noexcept
{
    // The last one, because the tree may itself be checked out below a folder of this name.
    const std::size_t folder = std::string_view(path).rfind("/component/");
    // The added one skips the leading slash: "/home/component/vyr/a.cpp" becomes
    // "component/vyr/a.cpp".
    return folder == std::string_view::npos ? path : path + folder + 1;
}

// Scans for the parenthesis that opens the parameters, while start moves past each space, * or &
// outside template arguments. "void a::B<int>::f(int)" thus gives "a::B<int>::f". A signature
// without such a parenthesis is returned whole.
std::string_view QualifiedFunctionName(std::string_view signature) noexcept
{
    constexpr std::string_view kUnnamedNamespace = "(anonymous namespace)";
    constexpr std::string_view kOperator = "operator";

    std::size_t start = 0;
    int templateDepth = 0;
    for (std::size_t at = 0; at < signature.size(); ++at)
    {
        const std::string_view rest = signature.substr(at);
        // Skipped as a unit, since its space and parentheses would otherwise be taken for the end
        // of a return type or the start of the parameters.
        if (rest.starts_with(kUnnamedNamespace))
            at += kUnnamedNamespace.size() - 1;
        else if (rest.front() == '<')
            ++templateDepth;
        else if (rest.front() == '>')
            --templateDepth;
        else if (templateDepth > 0)
            continue;
        else if (rest.starts_with(kOperator)) // Its symbol may be a bracket of either kind.
            return signature.substr(start, signature.find('(', at + kOperator.size() + 1) - start);
        else if (rest.front() == '(')
            return signature.substr(start, at - start);
        else if (rest.front() == ' ' || rest.front() == '*' || rest.front() == '&')
            start = at + 1;
    }
    return signature;
}

} // namespace vyr::detail
