// The streams that the host hands to the module.
#pragma once

#include <vyr/io.h>
#include <vyr/range.h>

#include <string>

namespace host {

/// For reading; the stream tells its name through IFileDescriptor. Throws Error.
vyr::intrusive_ptr<vyr::IIO> OpenFile(const std::string& path);

/// For reading `bytes`, which must outlive the stream. It has no name.
vyr::intrusive_ptr<vyr::IIO> OpenMemory(vyr::ByteRange bytes);

} // namespace host
