// How traces show the fields of an ASN.1 structure: their names, tags and values.
#pragma once

#include <internal/crypto_provider/ber_reader.h>
#include <vyr/format.h>

#include <optional>

namespace crypto::crypto_provider {

/// Such as "SignerInfo::signatureAlgorithm" "::algorithm" " (timestamp)", joined only when a line is written.
struct FieldPath
{
    constexpr FieldPath(const char* fieldName, const char* remark = "") noexcept : name(fieldName), note(remark) {}

    constexpr FieldPath With(const char* memberName) const noexcept
    {
        FieldPath path = *this;
        path.member = memberName;
        return path;
    }

    const char* name;
    const char* member = "";
    const char* note;
};

inline constexpr const char* kTimestampNote = " (timestamp)";

inline vyr::TextStream& operator<<(vyr::TextStream& stream, const FieldPath& path)
{
    return stream << path.name << path.member << path.note;
}

/// Prints the class and the tag number of the current element, as "2.0".
struct TagOf
{
    const BerReader& reader;
};

inline vyr::TextStream& operator<<(vyr::TextStream& stream, const TagOf& element)
{
    return stream << element.reader.GetClass() << "." << element.reader.GetTag();
}

struct NumberOrNull
{
    std::optional<std::uint32_t> number;
};

inline vyr::TextStream& operator<<(vyr::TextStream& stream, const NumberOrNull& field)
{
    return field.number ? stream << *field.number : stream << "null";
}

} // namespace crypto::crypto_provider
