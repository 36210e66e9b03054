// The extensions that say what a certificate's key is for (RFC 5280 §4.2.1.3, §4.2.1.9, §4.2.1.12).

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"

#include <crypto/asn1/der/oid_text.h>
#include <vyr/trace.h>

#include <algorithm>

namespace crypto::crypto_provider {
namespace {

asn1::der::BitString GetBitString(vyr::ByteRange content)
{
    if (content.empty())
        return {};
    return {content.subspan(1), content.front()};
}

bool IsAllZero(const asn1::der::BitString& bits)
{
    return std::all_of(bits.data.begin(), bits.data.end(), [](std::uint8_t octet) { return octet == 0; });
}

} // namespace

vyr::result_t PkcsProcessor::ParseBasicConstraints(vyr::ByteRange value, BasicConstraints& constraints) const
{
    const BerReader reader(value);
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of Basic Constraints not allowed.");

    constexpr const char* kNoSequence = "Failed to get Basic Constraints as sequence";
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Sequence, "BasicConstraints as Sequence"),
                         kNoSequence);
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, fields), kNoSequence);

    const Asn1Helper helper(tracer_);
    std::optional<bool> isCa;
    std::optional<std::uint32_t> pathLen;
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValue(fields, isCa));
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValue(fields, pathLen));
    if (fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of basic constraints");

    constraints = {isCa.value_or(false), pathLen};
    VYR_TRACE_DEBUG(tracer_, "isCa=" << int{constraints.isCa} << ", pathLen=" << NumberOrNull{pathLen});
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseKeyUsage(vyr::ByteRange value, asn1::der::BitString& keyUsage) const
{
    const BerReader reader(value);
    if (!reader.IsUniversal(tag::BitString))
        VYR_RETURN(tracer_, vyr::errInvalidType, "Incorrect type of KeyUsage - " << TagOf{reader});
    const asn1::der::BitString bits = GetBitString(reader.Content());
    if (!reader.GetRest().empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of KeyUsage extension");
    if (IsAllZero(bits))
        VYR_RETURN(tracer_, vyr::errUnexpected, "Zero KeyUsage");

    VYR_TRACE_DEBUG(tracer_, "KeyUsage=" << vyr::text::hex_bytes(bits.data));
    keyUsage = bits;
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseExtendedKeyUsage(vyr::ByteRange value, vyr::vector_t<vyr::ByteRange>& purposes) const
{
    const BerReader reader(value);
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Sequence, "KeyPurposeId"));
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, list), "cannot get KeyPurposeId");

    vyr::vector_t<vyr::ByteRange> parsed;
    for (; list.HasValue(); list.Next())
    {
        if (!list.IsUniversal(tag::ObjectIdentifier))
            VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "KeyPurposeId is not OID");
        parsed.push_back(list.Content());
    }
    if (!reader.GetRest().empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extra content of ExtendedKeyUsage extension");

    for (std::size_t i = 0; i < parsed.size(); ++i)
        VYR_TRACE_DEBUG(tracer_, "ExtendedKeyUsage #" << i << ": " << asn1::der::OidToString(parsed[i]));
    purposes = std::move(parsed);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
