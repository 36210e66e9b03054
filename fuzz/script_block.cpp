// A script's text and its signature block, read as each kind in turn.
#include "format_processors/wsh/script_text.h"
#include "format_processors/wsh/signature_block.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace filesystem_services::authenticode;

    for (const ScriptKind& kind : kScriptKinds)
    {
        vyr::u16string_t text;
        SignedScript script;
        bool exact = false;
        if (ConvertContentToUtf16(nullptr, kind, {data, size}, text, exact) != vyr::sOK ||
            LocateSignature(nullptr, kind, text, script) != vyr::sOK)
            continue;

        // Whatever is not in the block gets hashed.
        const std::size_t blockSize = kind.beginMarker.size() + script.signatureLines.size() + kind.endMarker.size();
        if (script.before.size() + blockSize + script.after.size() != text.size())
            std::abort();
        vyr::Bytes signature;
        ExtractSignature(nullptr, kind, script.signatureLines, signature);
    }
    return 0;
}
