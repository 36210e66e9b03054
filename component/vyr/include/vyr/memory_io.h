// Streams over bytes in memory. A vector that is written to grows as needed, up to 4 GiB.
#pragma once

#include <vyr/io.h>
#include <vyr/vector.h>

namespace vyr::memory_io {

/// Over the caller's vector, which must outlive the stream. The position starts at 0.
result_t CreateReadWriteIo(Bytes& data, IIO** stream) noexcept;

/// Over a vector that the stream keeps.
result_t CreateMemoryIo(Bytes content, IIO** stream) noexcept;

/// Over the caller's bytes, which must outlive the stream. Writing gives errNotSupported.
result_t CreateReadOnlyMemoryIo(ByteRange bytes, IIO** stream) noexcept;

} // namespace vyr::memory_io
