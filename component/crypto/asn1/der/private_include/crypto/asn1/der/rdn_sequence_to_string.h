// X.501 names as text. `name` is one whole Name element; `text` is assigned only on success.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>

namespace crypto::asn1::der {
/// As in `CN=Name, O="Org, Inc.", C=US`, beginning with the last RDN of the encoding.
bool RdnSequenceToString(vyr::ByteRange name, vyr::string_t& text);

/// The unquoted value of the attribute `type` in the last RDN that has one.
bool GetRdnAttributeValue(vyr::ByteRange name, vyr::ByteRange type, vyr::string_t& text);

/// The common name, else the unit, the organisation, the e-mail address, or any other attribute.
bool GetDisplayName(vyr::ByteRange name, vyr::string_t& text);
} // namespace crypto::asn1::der
