/*
 * Writes the fixed parts of trace lines: the tab-separated header, the exit text and the text of a
 * failed check.
 */
#include <vyr/trace.h>

namespace vyr::detail {

TextStream& WriteLineHeader(TextStream& stream, const char* label, const char* path, int line, const char* signature)
{
    // An empty label leaves out its column and tab. The label is dereferenced, so it must not be
    // null.
    if (*label)
        stream << label << "\t";
    return stream << SourceFileName(path) << ":" << line << "\t" << QualifiedFunctionName(signature) << "\t";
}

TextStream& operator<<(TextStream& stream, const ExitText& text)
{
    return stream << text.word << ": " << FormatResult(text.result) << ". ";
}

TextStream& operator<<(TextStream& stream, const CheckFailureText& text)
{
    return stream << text.location.file << ":" << text.location.line << "(" << text.expression << "),("
                  << text.condition << ") failed: ";
}

} // namespace vyr::detail
