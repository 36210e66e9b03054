// A distinguished name with its values decoded into text, as names are compared.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/vector.h>

#include <cstdint>
#include <string_view>

namespace crypto::crypto_provider {

/// The first five follow the DirectoryString choice of X.520.
enum class DirectoryStringType : std::uint32_t
{
    NotSet = 0,
    TeletexString = 1,
    PrintableString = 2,
    UniversalString = 3,
    Utf8String = 4,
    BmpString = 5,
    Ia5String = 6,
    Other = 7,
};

/// Name comparison normalises a value in place, once, and records the outcome.
enum class NormalizationState : std::uint32_t
{
    NotChecked = 0,
    Normalized = 1,
    NotString = 2,
    Invalid = 3,
};

struct AttributeTypeAndValue
{
    vyr::Bytes type; ///< Content octets of the OID.
    DirectoryStringType valueType = DirectoryStringType::NotSet;
    vyr::string_t value; ///< UTF-8 for a UTF8String or BMPString, otherwise the octets as they stand.
    NormalizationState normalization = NormalizationState::NotChecked;
};

using RelativeDistinguishedName = vyr::vector_t<AttributeTypeAndValue>;
using X501Name = vyr::vector_t<RelativeDistinguishedName>;

/// The values of all commonName attributes, in encoded order.
vyr::vector_t<vyr::string_t> GetCommonNames(const X501Name& name);

/// The same bytes seen as characters.
std::string_view BytesToStringView(vyr::ByteRange bytes) noexcept;

} // namespace crypto::crypto_provider
