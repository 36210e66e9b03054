/*
 * Steps through the elements of BER lists and reads typed fields from them. The free functions
 * decide where a list ends and separate a clean end from damaged bytes. The Asn1Helper methods
 * check the tag of the element the reader stands on, decode its content and, for optional fields,
 * go on with MoveToNextElement. `vyr::sFalse` therefore travels up through the optional getters as
 * a success meaning that the list is finished.
 */
#include "asn1_helper.h"

#include "ber_values.h"
#include "field_path.h"

#include <vyr/trace.h>

namespace crypto::crypto_provider {

/// Only an indefinite length ends in end-of-contents octets: in a definite one, or after an element that stands alone,
/// they are an element that no list holds, and openssl refuses them there.
bool ClosesTheList(const BerReader& reader) noexcept
{
    return reader.IsInIndefiniteLength() && reader.IsUniversal(tag::EndOfContents) && reader.Content().empty() &&
           reader.GetRest().empty();
}

namespace {

/// End-of-contents octets anywhere else are no element of any type (X.690 §8.1.5).
vyr::result_t RefuseEndOfContents(BerReader& reader) noexcept
{
    (void)reader.Reset({});
    // The reader has been reset just before, so that a loop testing HasValue does not go on with
    // the refused octets.
    return vyr::errInvalidSize;
}

} // namespace

vyr::result_t MoveToNextElement(BerReader& reader) noexcept
{
    const vyr::result_t result = reader.Next();
    if (vyr::SUCCEEDED(result) && reader.IsUniversal(tag::EndOfContents))
    {
        // Having the right tag is not enough: the octets must also be empty, stand last and belong
        // to an indefinite length.
        if (!ClosesTheList(reader))
            return RefuseEndOfContents(reader);
        (void)reader.Reset({});
        return vyr::sFalse;
    }
    // Just errNotFound becomes the end of the list; other failures, such as those of a damaged
    // element, reach the caller unchanged.
    return result == vyr::errNotFound ? vyr::sFalse : result;
}

vyr::result_t EndOfFields(const BerReader& reader) noexcept
{
    // The step is made on a copy, so the caller's reader stays on its field.
    BerReader after = reader;
    // A damaged element behind the field also comes out as errUnexpected, since nothing but a
    // clean end counts.
    return MoveToNextElement(after) == vyr::sFalse ? vyr::sOK : vyr::errUnexpected;
}

vyr::result_t OpenList(const BerReader& element, BerReader& list) noexcept
{
    VYR_PASS_IF_FAILED(element.GetChildren(list));
    // An empty list of indefinite length, such as 30 80 00 00, has the closing octets as its first
    // child. They are taken away here, so that the caller sees a list without elements.
    if (list.HasValue() && list.IsUniversal(tag::EndOfContents))
    {
        if (!ClosesTheList(list))
            return RefuseEndOfContents(list);
        list = BerReader();
        return vyr::sOK;
    }
    // No first element although there are content bytes means that those bytes could not be read
    // as one.
    return list.HasValue() || element.Content().empty() ? vyr::sOK : vyr::errUnexpected;
}

vyr::result_t OpenList(vyr::ByteRange encoded, BerReader& list) noexcept
{
    list = BerReader(encoded);
    // Elements that stand alone have no indefinite length to close, so these octets are refused
    // without asking ClosesTheList.
    if (list.HasValue() && list.IsUniversal(tag::EndOfContents))
        return RefuseEndOfContents(list);
    return list.HasValue() || encoded.empty() ? vyr::sOK : vyr::errUnexpected;
}

vyr::result_t Asn1Helper::GetRequiredValue(const BerReader& reader, bool& value) const
{
    if (!reader.IsUniversal(tag::Boolean))
        VYR_RETURN(tracer_, vyr::errInvalidType, "Incorrect type:" << TagOf{reader});
    vyr::variant_t decoded;
    VYR_RETURN_IF_FAILED(tracer_, reader.GetValue(decoded), "Failed to get variant");
    value = decoded.get<bool>();
    return vyr::sOK;
}

vyr::result_t Asn1Helper::GetRequiredValue(const BerReader& reader, std::uint32_t& value) const
{
    if (!reader.IsUniversal(tag::Integer))
        VYR_RETURN(tracer_, vyr::errInvalidType, "Incorrect type:" << TagOf{reader});
    VYR_RETURN_IF_FAILED(tracer_, DecodeUnsigned(reader.Content(), value));
    return vyr::sOK;
}

// Checks the tag alone and hands out the content undecoded, so its meaning is left to the caller.
vyr::result_t Asn1Helper::GetRequiredValue(TagClass tagClass, std::uint32_t number, const BerReader& reader,
                                           vyr::ByteRange& content) const
{
    if (!reader.IsTag(tagClass, number))
    {
        VYR_RETURN(tracer_, vyr::errInvalidType,
                   "Incorrect type. Expected:" << tagClass << "." << number << ". Actual:" << TagOf{reader});
    }
    VYR_RETURN_IF_FAILED(tracer_, reader.GetContent(content));
    return vyr::sOK;
}

// An absent field gives sOK and an empty `value`, so presence shows in `value` and not in the
// result. If decoding fails, `value` has already been filled with false and must not be used.
vyr::result_t Asn1Helper::GetOptionalValue(BerReader& reader, std::optional<bool>& value) const
{
    value.reset();
    if (!IsPresent(reader, TagClass::Universal, tag::Boolean))
        return vyr::sOK;
    VYR_RETURN_IF_FAILED(tracer_, GetRequiredValue(reader, value.emplace()));
    // Gives sFalse when this field was the last of its list.
    return MoveToNextElement(reader);
}

vyr::result_t Asn1Helper::GetOptionalValue(BerReader& reader, std::optional<std::uint32_t>& value) const
{
    value.reset();
    if (!IsPresent(reader, TagClass::Universal, tag::Integer))
        return vyr::sOK;
    VYR_RETURN_IF_FAILED(tracer_, GetRequiredValue(reader, value.emplace()));
    return MoveToNextElement(reader);
}

vyr::result_t Asn1Helper::GetOptionalValueEx(BerReader& reader, std::uint32_t number,
                                             std::optional<vyr::ByteRange>& content) const
{
    content.reset();
    if (!IsPresent(reader, TagClass::ContextSpecific, number))
        return vyr::sOK;
    // The implicit tag has replaced the type's own tag, so the type of the content cannot be
    // checked here.
    content = reader.Content();
    return MoveToNextElement(reader);
}

vyr::result_t Asn1Helper::GetOptionalValueEx(BerReader& reader, std::uint32_t number,
                                             std::optional<std::uint32_t>& value) const
{
    value.reset();
    if (!IsPresent(reader, TagClass::ContextSpecific, number))
        return vyr::sOK;
    // The tag no longer says INTEGER, which GetRequiredValue would insist on, so the content goes
    // straight to the decoder.
    VYR_RETURN_IF_FAILED(tracer_, DecodeUnsigned(reader.Content(), value.emplace()));
    return MoveToNextElement(reader);
}

bool Asn1Helper::IsPresent(const BerReader& reader, TagClass tagClass, std::uint32_t number) const
{
    if (reader.IsTag(tagClass, number))
        return true;
    // Traced with sOK, because a missing optional field is no failure.
    VYR_TRACE_RETURN(tracer_, vyr::sOK, (reader.HasValue() ? "Different type" : "No more data"));
    return false;
}

// Accepts 0 to 4294967295 and writes `value` on success alone. The content 00 FF FF FF FF gives
// the largest value, 01 00 00 00 00 is one too many and gives errMoreThan, and FF is -1 and gives
// errUnexpected.
vyr::result_t Asn1Helper::DecodeUnsigned(vyr::ByteRange content, std::uint32_t& value) const
{
    vyr::variant_t decoded;
    VYR_RETURN_IF_FAILED(tracer_, DecodeInteger(content, decoded), "Failed to get variant");
    VYR_TRACE_DEBUG(tracer_, "Variant Type:" << static_cast<std::uint32_t>(decoded.type()));
    // A number that does not fit 64 bits is decoded to another type, and get must not be called
    // for one the variant does not hold.
    if (!decoded.holds<std::int64_t>())
        VYR_RETURN(tracer_, vyr::errNotSupported, "Integer as blob is not supported (too huge value)");

    const std::int64_t number = decoded.get<std::int64_t>();
    if (number < 0)
        VYR_RETURN(tracer_, vyr::errUnexpected, "Negative integer value is not supported!");
    if (number > UINT32_MAX)
        VYR_RETURN(tracer_, vyr::errMoreThan);
    value = static_cast<std::uint32_t>(number);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
