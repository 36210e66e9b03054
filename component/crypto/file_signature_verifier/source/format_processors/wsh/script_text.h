// The UTF-16 text of a script, in which its signature is sought and over which its digest is taken.
#pragma once

#include "format_processors/wsh/script_kind.h"

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

/// A byte-order mark decides the encoding and stays as U+FEFF; without one, the form of the kind's end marker does.
/// sFalse, with `text` unchanged, when there is neither, or when UTF-16 has an odd length. `exact` tells whether the
/// text is its bytes. UTF-16 is taken code unit by code unit, valid or not, so it always is: other bytes give other
/// text. UTF-8 is, where it is valid as RFC 3629 has it; otherwise each malformed sequence becomes U+FFFD, so other
/// bytes give the same text and digest, and readers that decode the script otherwise (Windows PowerShell reads a
/// script without a byte-order mark as ANSI) run what nobody signed.
vyr::result_t ConvertContentToUtf16(vyr::ITracer* tracer, const ScriptKind& kind, vyr::ByteRange content,
                                    vyr::u16string_t& text, bool& exact);

/// Whether a byte-order mark makes the script UTF-16 while its bytes hold the kind's begin marker in UTF-8: a block
/// that is no comment in the script's encoding, as osslsigncode writes it behind text in UTF-16BE.
bool HoldsUtf8BlockBehindUtf16Mark(std::string_view content, const ScriptKind& kind);

} // namespace filesystem_services::authenticode
