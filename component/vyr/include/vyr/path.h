// Taking file paths apart and putting them together. Only '/' separates: a backslash or a colon is part of a name.
#pragma once

#include <vyr/result.h>
#include <vyr/string.h>

namespace vyr::filesystem {

/// What follows the last separator.
string_view FileName(string_view path) noexcept;
u16string_view FileName(u16string_view path) noexcept;

/// What stands before the last separator: "/" for a name in the root, nothing for a bare name.
string_view ParentPath(string_view path) noexcept;
u16string_view ParentPath(u16string_view path) noexcept;

/// Appends `name` as it stands, after a separator unless `path` is empty or ends in one. An empty name changes nothing.
u16string_t& JoinPath(u16string_t& path, u16string_view name);

/// The file name of the library `name`, which may carry a directory.
u16string_t MakeLibraryFileName(string_view name);

/// sOK for a regular file, sFalse for anything else (a link is not followed), a failure when there is nothing.
result_t IsRegularFile(u16string_view path);

/// The absolute path of the program or library that holds `address`; `path` is written only on success.
result_t GetModuleFilePath(const void* address, u16string_t& path) noexcept;

} // namespace vyr::filesystem
