/*
 * Turns a script's raw bytes into UTF-16 code units for the signature search and the digest.
 * ConvertContentToUtf16 picks an encoding, first from a byte-order mark and otherwise by looking
 * for the end marker in each encoded form, then hands the bytes to the matching decoder. The mark
 * is decoded along with the rest, so callers meet it as the first unit of the text.
 */
#include "format_processors/wsh/script_text.h"

#include <vyr/framework.h>
#include <vyr/text/encoding.h>
#include <vyr/vector.h>

namespace filesystem_services::authenticode {
namespace {

enum class Encoding
{
    Unknown,
    Utf8,
    Utf16Le,
    Utf16Be,
};

const char* EncodingToString(Encoding encoding) noexcept
{
    // Indexed by the enumerator's value, so the names must keep the order of Encoding.
    constexpr const char* kNames[] = {"Unknown", "UTF-8", "UTF-16LE", "UTF-16BE"};
    return kNames[static_cast<std::size_t>(encoding)];
}

Encoding ReadByteOrderMark(std::string_view content) noexcept
{
    if (content.starts_with("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (content.starts_with("\xFF\xFE"))
        return Encoding::Utf16Le;
    return content.starts_with("\xFE\xFF") ? Encoding::Utf16Be : Encoding::Unknown;
}

/// Only the last occurrence counts: it must begin on a code unit.
bool HasUtf16Marker(std::string_view content, std::u16string_view marker, Encoding encoding)
{
    vyr::Bytes pattern;
    // AppendLe writes the low byte first, so a unit swapped beforehand comes out big-endian:
    // 0x0023 gives 23 00 for UTF-16LE, and as 0x2300 gives 00 23 for UTF-16BE.
    for (const std::uint16_t unit : marker)
        vyr::AppendLe<std::uint16_t>(pattern, encoding == Encoding::Utf16Le ? unit : vyr::ByteSwap(unit));
    const std::size_t position = content.rfind(vyr::AsText(pattern));
    // ASCII text in one byte order also holds the other order's pattern, shifted by a byte: in 00
    // 23 00 20 00 the little-endian 23 00 20 00 is found at offset 1. The odd offset rules it out.
    return position != content.npos && position % sizeof(char16_t) == 0;
}

Encoding AutodetectEncoding(std::string_view content, std::u16string_view marker)
{
    if (content.size() % sizeof(char16_t) == 0 && content.size() > marker.size() * sizeof(char16_t))
    {
        for (const Encoding encoding : {Encoding::Utf16Le, Encoding::Utf16Be})
        {
            if (HasUtf16Marker(content, marker, encoding))
                return encoding;
        }
    }
    // UTF-8 has no code unit alignment to check, so a match at any offset will do. Content of odd
    // size gets no other attempt than this one.
    return content.find(vyr::text::ToUtf8(marker).view()) != content.npos ? Encoding::Utf8 : Encoding::Unknown;
}

vyr::u16string_t DecodeUtf8(vyr::ITracer* tracer, vyr::ByteRange content, bool& exact)
{
    vyr::u16string_t text;
    exact = vyr::SUCCEEDED(vyr::text::ConvertUtf8ToUtf16(vyr::AsText(content), text));
    if (!exact)
    {
        VYR_TRACE_WARNING(tracer, "Content contains invalid UTF-8 symbols which were replaced with 0xfffd");
        // The strict conversion failed, so its output is replaced as a whole by that of the
        // lenient one.
        text = vyr::text::ToUtf16(vyr::AsText(content));
    }
    return text;
}

vyr::u16string_t DecodeUtf16(vyr::ByteRange content, Encoding encoding)
{
    vyr::u16string_t text;
    text.reserve(content.size() / sizeof(char16_t));
    // Each take removes two bytes from the front, which ends the loop. The caller has already
    // refused odd sizes, so no single byte is left over.
    while (!content.empty())
        text.push_back(encoding == Encoding::Utf16Le ? vyr::TakeLe<std::uint16_t>(content)
                                                     : vyr::TakeBe<std::uint16_t>(content));
    return text;
}

} // namespace

vyr::result_t ConvertContentToUtf16(vyr::ITracer* tracer, const ScriptKind& kind, vyr::ByteRange content,
                                    vyr::u16string_t& text, bool& exact)
{
    Encoding encoding = ReadByteOrderMark(vyr::AsText(content));
    const bool autodetected = encoding == Encoding::Unknown;
    if (autodetected)
    {
        VYR_TRACE_DEBUG(tracer, "BOM not found. Trying autodetect encoding...");
        encoding = AutodetectEncoding(vyr::AsText(content), kind.endMarker);
        if (encoding == Encoding::Unknown)
            VYR_RETURN(tracer, vyr::sFalse, "Cannot autodetect encoding");
    }
    VYR_TRACE_DEBUG(tracer, "encoding: " << EncodingToString(encoding) << (autodetected ? " (autodetected)" : ""));

    // Autodetection yields UTF-16 for even sizes only, so this stops content whose mark chose it,
    // such as the three bytes FF FE 41. `exact` is not written on this path.
    if (encoding != Encoding::Utf8 && content.size() % sizeof(char16_t) != 0)
        VYR_RETURN(tracer, vyr::sFalse, "UTF-16 content with odd length " << content.size());
    if (encoding == Encoding::Utf8)
    {
        text = DecodeUtf8(tracer, content, exact);
        return vyr::sOK;
    }
    text = DecodeUtf16(content, encoding);
    exact = true;
    return vyr::sOK;
}

bool HoldsUtf8BlockBehindUtf16Mark(std::string_view content, const ScriptKind& kind)
{
    const Encoding encoding = ReadByteOrderMark(content);
    // UTF-16 puts a zero byte beside each ASCII character, so an ASCII marker written in UTF-16
    // does not match this byte search.
    return (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) &&
           content.find(vyr::text::ToUtf8(kind.beginMarker).view()) != content.npos;
}

} // namespace filesystem_services::authenticode
