/*
 * Gives the process id and access to environment variables, and replaces %NAME% marks in a text by
 * their values.
 */
#include <os/process.h>

#include <cstdlib>
#include <unistd.h>

namespace os {

uint32_t CurrentProcessId() noexcept
{
    return static_cast<uint32_t>(getpid());
}

std::optional<std::string> GetVariable(const std::string& name)
{
    // In a program that runs with raised privileges, such as a set-user-ID one, this finds no
    // variable, so callers see it as unset.
    const char* value = secure_getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetVariable(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

std::string ExpandVariables(std::string_view text)
{
    std::string expanded;
    for (;;)
    {
        const size_t open = text.find('%');
        const size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos)
            return expanded.append(text);

        // With only B set, "%A%B%" first yields "%A" and leaves "%B%", which then becomes B's
        // value. Inserted values are not expanded again, and each round consumes at least one
        // character, so the loop ends.
        if (const auto value = GetVariable(std::string(text.substr(open + 1, close - open - 1))))
        {
            expanded.append(text.substr(0, open)).append(*value);
            text.remove_prefix(close + 1);
        }
        else
        {
            // The closing mark may open the next name.
            expanded.append(text.substr(0, close));
            text.remove_prefix(close);
        }
    }
}

} // namespace os
