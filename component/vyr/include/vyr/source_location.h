// Places in the source, as exceptions and trace lines name them.
#pragma once

#include <string_view>

namespace vyr {

struct SourceLocation
{
    const char* file = "";
    int line = 0;
};

namespace detail {

/// What follows the last '/'.
const char* SourceFileName(const char* path) noexcept;

/// The path from its "component" folder on, or all of it when it has none.
const char* StripBuildPathPrefix(const char* path) noexcept;

/// The qualified name within the compiler's signature of a function.
std::string_view QualifiedFunctionName(std::string_view signature) noexcept;

} // namespace detail
} // namespace vyr

#define VYR_HERE (::vyr::SourceLocation{::vyr::detail::StripBuildPathPrefix(__FILE__), __LINE__})
