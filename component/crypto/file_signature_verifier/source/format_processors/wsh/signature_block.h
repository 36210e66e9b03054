// The block of comment lines in which a script carries its signature as base64.
#pragma once

#include "format_processors/wsh/script_kind.h"

#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace filesystem_services::authenticode {

/// A script's text, cut at its block. The markers belong to none of the three.
struct SignedScript
{
    std::u16string_view before;
    std::u16string_view signatureLines;
    std::u16string_view after;
};

/// The last begin marker opens the block. sFalse when there is no block.
vyr::result_t LocateSignature(vyr::ITracer* tracer, const ScriptKind& kind, std::u16string_view text,
                              SignedScript& script);

/// The lines are not signed, so they may hold nothing but comment marks and base64: anything else gives sFalse.
vyr::result_t ExtractSignature(vyr::ITracer* tracer, const ScriptKind& kind, std::u16string_view lines,
                               vyr::Bytes& signature);

} // namespace filesystem_services::authenticode
