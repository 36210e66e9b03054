// Reads the required and the optional fields of a certificate extension.
#pragma once

#include <internal/crypto_provider/ber_reader.h>
#include <vyr/tracer.h>

#include <optional>
#include <utility>

namespace crypto::crypto_provider {

/// Whether the reader stands on the end-of-contents octets that close the indefinite length of its list. They are no
/// element of its content (X.690 §8.1.5): standing last, they end the list as its end would.
bool ClosesTheList(const BerReader& reader) noexcept;

/// `BerReader::Next`, except that the clean end of the elements is `vyr::sFalse` and not a failure; so are the
/// end-of-contents octets of an indefinite length. Anywhere else those octets are a failure.
vyr::result_t MoveToNextElement(BerReader& reader) noexcept;

/// Whether the list ends with the field that `reader` stands on: nothing follows it but, in an indefinite length, the
/// end-of-contents octets that close the list. A field more, or those octets in a definite length, make the structure
/// malformed, as openssl reads it ("sequence length mismatch"). `errUnexpected` when the list goes on.
vyr::result_t EndOfFields(const BerReader& reader) noexcept;

/// Opens the list that `element` holds, which may be empty, also in an indefinite length. Damaged bytes are a failure,
/// so that they never pass for a list without elements.
vyr::result_t OpenList(const BerReader& element, BerReader& list) noexcept;
/// Opens elements that stand alone, as the octets of a string hold them, inside no length of their own.
vyr::result_t OpenList(vyr::ByteRange encoded, BerReader& list) noexcept;

/// Calls `visit` on each element of the list that `element` holds, which may be empty, until it gives `vyr::sFalse`. A
/// damaged element is a failure wherever it stands, so that it never passes for the end of the list.
template <typename Visit>
vyr::result_t ForEachElement(const BerReader& element, Visit&& visit)
{
    BerReader list;
    vyr::result_t result = OpenList(element, list);
    while (result == vyr::sOK && list.HasValue())
    {
        result = visit(std::as_const(list));
        if (result == vyr::sOK)
            result = MoveToNextElement(list);
    }
    return vyr::FAILED(result) ? result : vyr::sOK;
}

/// A required field leaves the reader where it is. An optional one is absent when the reader stands on another type
/// or on nothing; when it is there, it must be well formed, and the reader moves past it.
class Asn1Helper
{
public:
    explicit Asn1Helper(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    vyr::result_t GetRequiredValue(const BerReader& reader, bool& value) const;
    vyr::result_t GetRequiredValue(const BerReader& reader, std::uint32_t& value) const;
    vyr::result_t GetRequiredValue(TagClass tagClass, std::uint32_t number, const BerReader& reader,
                                   vyr::ByteRange& content) const;

    vyr::result_t GetOptionalValue(BerReader& reader, std::optional<bool>& value) const;
    vyr::result_t GetOptionalValue(BerReader& reader, std::optional<std::uint32_t>& value) const;

    // Fields under the implicit tag [number].
    vyr::result_t GetOptionalValueEx(BerReader& reader, std::uint32_t number,
                                     std::optional<vyr::ByteRange>& content) const;
    vyr::result_t GetOptionalValueEx(BerReader& reader, std::uint32_t number,
                                     std::optional<std::uint32_t>& value) const;

private:
    bool IsPresent(const BerReader& reader, TagClass tagClass, std::uint32_t number) const;
    vyr::result_t DecodeUnsigned(vyr::ByteRange content, std::uint32_t& value) const;

    vyr::ITracer* tracer_;
};

} // namespace crypto::crypto_provider
