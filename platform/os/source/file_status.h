// What stat(2) tells of a file, in the words of FileInfo, for the functions that inspect a file by name and by handle.
#pragma once

#include <os/filesystem.h>

#include <sys/stat.h>

namespace os {

FileInfo ToFileInfo(const struct stat& status) noexcept;

} // namespace os
