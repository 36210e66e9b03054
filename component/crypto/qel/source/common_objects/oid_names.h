// How object identifiers look in a trace.
#pragma once

#include <vyr/format.h>

namespace crypto::qel {

enum class OidForm
{
    Short, ///< PurposeCodeSign
    Long,  ///< QelCertificatePurposeCodeSign[1.3.6.1.4.1.41577.1800.1.1.1]
};

/// One without a name prints as its dotted text, and bytes that are no identifier as "{80}".
struct OidText
{
    vyr::ByteRange oid;
    OidForm form = OidForm::Short;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, OidText text);

/// The long forms, with commas between them.
template <class List>
struct PurposesText
{
    const List& purposes;

    friend vyr::TextStream& operator<<(vyr::TextStream& stream, PurposesText text)
    {
        const char* separator = "";
        for (const vyr::ByteRange purpose : text.purposes)
            stream << std::exchange(separator, ", ") << OidText{purpose, OidForm::Long};
        return stream;
    }
};

template <class List>
PurposesText(const List&) -> PurposesText<List>;

} // namespace crypto::qel
