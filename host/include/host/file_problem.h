// Why a path that the user named cannot be checked, in words that say what to change.
//
// The module reports such a failure with whatever code its last attempt met: a folder or a FIFO is "Access denied",
// and for a file it may not open it asks the host for a service of last resort and reports that this is missing. So
// when a check of a named file fails, the host looks at the file itself.
#pragma once

#include <vyr/result.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class PathKind
{
    File,
    Folder,
    FileOrFolder,
};

/// What keeps the path from being read as `kind`, such as "no such file"; empty when nothing does.
std::string FindPathProblem(const std::string& path, PathKind kind = PathKind::File);

/// "PATH: " and the problem that the path has, or else `otherwise`.
std::string DescribePathFailure(const std::string& path, std::string_view otherwise, PathKind kind = PathKind::File);
/// The same with the text of `code`.
std::string DescribePathFailure(const std::string& path, vyr::result_t code, PathKind kind = PathKind::File);

/// Throws Error for a failure that concerns the path, with the words of DescribePathFailure.
void CheckPath(vyr::result_t code, const std::string& path, PathKind kind = PathKind::File);

/// Throws Error for a file that the user named and that could not be read whole: one larger than the memory that the
/// process may use names no other cause.
[[noreturn]] void ThrowTooLargeToRead(const std::string& path);
/// The whole of a file that the user named. Throws Error as CheckPath does, and as ThrowTooLargeToRead does.
std::vector<std::uint8_t> ReadNamedFile(const std::string& path);

} // namespace host
