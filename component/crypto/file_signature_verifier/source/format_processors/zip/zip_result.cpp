/*
 * Writes the outcome of a zip check as text: a result that holds a status goes on to the status
 * overload, and one that holds a failure code is named or formatted here.
 */
#include "format_processors/zip/zip_result.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {

vyr::TextStream& operator<<(vyr::TextStream& stream, ZipVerifyStatus status)
{
    switch (status)
    {
    case ZipVerifyStatus::NotSigned:
        return stream << "ZipVerifyStatus::NotSigned";
    case ZipVerifyStatus::Untrusted:
        return stream << "ZipVerifyStatus::Untrusted";
    case ZipVerifyStatus::Succeeded:
        return stream << "ZipVerifyStatus::Succeeded";
    }
    // Reached only by a value outside the enumerators; 7 gives "UNKNOWN ZipVerifyStatus=7".
    return stream << "UNKNOWN ZipVerifyStatus=" << static_cast<std::uint32_t>(status);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const ZipResult& result)
{
    if (result.has_value())
        return stream << result.value();
    if (result.error() == eZipInvalidFormat)
        return stream << "eZipInvalidFormat";
    return stream << vyr::FormatResult(result.error());
}

} // namespace filesystem_services::authenticode
