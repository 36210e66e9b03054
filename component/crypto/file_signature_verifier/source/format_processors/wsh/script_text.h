// The UTF-16 text of a script, in which its signature is sought and over which its digest is taken.
#pragma once

#include "format_processors/wsh/script_kind.h"

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

/// A byte-order mark decides the encoding and stays as U+FEFF; without one, the form of the kind's end marker does.
/// sFalse, with `text` unchanged, when there is neither, or when UTF-16 has an odd length.
vyr::result_t ConvertContentToUtf16(vyr::ITracer* tracer, const ScriptKind& kind, vyr::ByteRange content,
                                    vyr::u16string_t& text);

} // namespace filesystem_services::authenticode
