// The contents octets of an OBJECT IDENTIFIER as dotted decimal text, and back.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/vector.h>

namespace crypto::asn1::der {
/// Bytes that are no identifier, or one with an arc of 2^28 or more, give their hexadecimal digits.
vyr::string_t OidToString(vyr::ByteRange oid);
bool TryOidToString(vyr::ByteRange oid, vyr::string_t& text);

/// Whether the contents octets are an identifier in DER, where each has one encoding: every subidentifier in its fewest
/// octets, and none left unfinished (X.690 §8.19.2). Only then do equal identifiers have equal octets.
bool IsDerOid(vyr::ByteRange oid);

/// Malformed text throws vyr::CheckFailedException.
vyr::Bytes StringToOid(vyr::string_view text);
bool TryStringToOid(vyr::string_view text, vyr::Bytes& oid);
} // namespace crypto::asn1::der
