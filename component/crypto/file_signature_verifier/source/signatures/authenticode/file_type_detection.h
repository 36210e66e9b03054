// Tells a file's format from its first bytes and from its name.
#pragma once

#include <crypto/file_signature_verifier/file_format.h>
#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

/// The extension decides only where the bytes say nothing, or say P7x. The name may be empty.
FileFormat DetectFileType(vyr::ITracer* tracer, IStreamReader* reader, std::u16string_view fileName);
FileFormat DetectFileTypeByMagic(IStreamReader* reader);
FileFormat DetectFileTypeByExtension(vyr::ITracer* tracer, std::u16string_view fileName);

/// What follows the last dot of the last component; empty when that has no dot.
std::u16string_view GetFileExtension(std::u16string_view fileName) noexcept;

} // namespace filesystem_services::authenticode
