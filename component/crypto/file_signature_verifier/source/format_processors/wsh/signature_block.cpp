/*
 * Cuts a script's text at its signature block and turns the block's comment lines into signature
 * bytes. LocateSignature only sets views into the caller's text, which must therefore outlive the
 * SignedScript. ExtractSignature takes the lines between the markers, strips the comment marks,
 * checks the joined base64 and decodes it.
 */
#include "format_processors/wsh/signature_block.h"

#include <vyr/framework.h>
#include <vyr/text/base64.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

/// Appends what stands between the prefix and the suffix of each line. False for a malformed line.
bool CollectLines(const ScriptKind& kind, std::u16string_view lines, vyr::u16string_t& collected)
{
    // With a prefix of "# " and no suffix, "# TWlJ\r\n# QUJD" collects "TWlJQUJD". An empty block
    // succeeds and collects nothing.
    while (!lines.empty())
    {
        if (lines.size() <= kind.linePrefix.size() || !lines.starts_with(kind.linePrefix))
            return false;
        lines.remove_prefix(kind.linePrefix.size());

        // The last line's break belongs to the end marker.
        const std::size_t lineFeed = lines.find(u'\n');
        // The line feed stays in the line so that the check below can demand a full CR LF; a bare
        // line feed makes the block malformed.
        std::u16string_view line = lineFeed == lines.npos ? lines : lines.substr(0, lineFeed + 1);
        lines.remove_prefix(line.size());
        if (lineFeed != lines.npos)
        {
            if (!line.ends_with(kLineBreak))
                return false;
            line.remove_suffix(kLineBreak.size());
        }
        if (!line.ends_with(kind.lineSuffix))
            return false;
        line.remove_suffix(kind.lineSuffix.size());
        collected.append(line);
    }
    return true;
}

bool IsValidBase64(std::u16string_view text) noexcept
{
    constexpr std::size_t kGroupSize = 4;
    constexpr std::u16string_view kAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Padding is whatever starts at the first character outside the alphabet: "QUI=" leaves "="
    // and passes, "QU=I" leaves "=I" and fails. The min turns npos into the text's size, since
    // substr throws for a position beyond the end and this function is noexcept. Empty text
    // passes.
    const std::u16string_view padding = text.substr(std::min(text.find_first_not_of(kAlphabet), text.size()));
    return text.size() % kGroupSize == 0 && (padding.empty() || padding == u"=" || padding == u"==");
}

} // namespace

vyr::result_t LocateSignature(vyr::ITracer* tracer, const ScriptKind& kind, std::u16string_view text,
                              SignedScript& script)
{
    const std::size_t start = text.rfind(kind.beginMarker);
    if (start == text.npos)
        VYR_RETURN(tracer, vyr::sFalse, "Signature start not found");
    const std::size_t linesStart = start + kind.beginMarker.size();
    // The search starts behind the begin marker, so an end marker earlier in the script is
    // ignored. The first one found closes the block, and whatever follows it goes to `after`.
    const std::size_t linesEnd = text.find(kind.endMarker, linesStart);
    if (linesEnd == text.npos)
        VYR_RETURN(tracer, vyr::sFalse, "Signature end not found");

    const std::size_t end = linesEnd + kind.endMarker.size();
    VYR_TRACE_DEBUG(tracer, "signature: startPos=" << start << ", endPos=" << end);
    // With a begin marker of 10 units at 100 and an end marker of 8 at 150, `before` is 0 to 100,
    // the lines are 110 to 150 and `after` starts at 158. `script` is assigned only here, so a
    // failed search leaves it as it was.
    script = {text.substr(0, start), text.substr(linesStart, linesEnd - linesStart), text.substr(end)};
    return vyr::sOK;
}

vyr::result_t ExtractSignature(vyr::ITracer* tracer, const ScriptKind& kind, std::u16string_view lines,
                               vyr::Bytes& signature)
{
    vyr::u16string_t base64;
    if (!CollectLines(kind, lines, base64))
        VYR_RETURN(tracer, vyr::sFalse,
                   "Signature line does not begin with start comment or does not end with end comment");
    if (!IsValidBase64(base64))
        VYR_RETURN(tracer, vyr::sFalse, "Invalid base64");

    // A decoder's exception becomes sFalse, the same answer as for any other malformed block, so
    // callers need not catch it.
    try
    {
        signature = vyr::text::base64_decode(vyr::text::ToUtf8(base64));
    }
    catch (const std::exception&)
    {
        VYR_TRACE_ERROR(tracer, "Cannot decode signature from base64");
        return vyr::sFalse;
    }
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
