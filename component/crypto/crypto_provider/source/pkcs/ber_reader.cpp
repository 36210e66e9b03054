#include <internal/crypto_provider/ber_reader.h>

#include "ber_header.h"
#include "ber_values.h"

#include <vyr/trace.h>

namespace crypto::crypto_provider {

BerReader::BerReader(vyr::ByteRange bytes) noexcept
{
    hasData_ = vyr::SUCCEEDED(ReadHeader(bytes));
}

vyr::result_t BerReader::Reset(vyr::ByteRange bytes) noexcept
{
    hasData_ = true;
    inIndefiniteLength_ = false;
    return ReadHeader(bytes);
}

vyr::result_t BerReader::Next() noexcept
{
    if (!hasData_)
        return vyr::errInvalidState;
    if (!HasValue())
        return vyr::errNotReady;
    return ReadHeader(rest_);
}

vyr::result_t BerReader::ReadHeader(vyr::ByteRange bytes) noexcept
{
    element_ = content_ = rest_ = {};
    class_ = TagClass::Universal;
    tag_ = 0;
    constructed_ = indefinite_ = false;
    if (bytes.empty())
        return vyr::errNotFound;

    BerHeader header;
    VYR_PASS_IF_FAILED(DecodeAsn1Header(bytes, header));
    element_ = bytes.take(header.size + header.contentLength);
    content_ = element_.last(header.contentLength);
    rest_ = bytes;
    class_ = header.tagClass;
    tag_ = header.tag;
    constructed_ = header.constructed;
    indefinite_ = header.indefinite;
    return vyr::sOK;
}

bool BerReader::HasFormOfItsType() const noexcept
{
    return crypto_provider::HasFormOfItsType(class_, tag_, constructed_);
}

vyr::result_t BerReader::GetContent(vyr::ByteRange& content) const noexcept
{
    if (!HasValue())
        return vyr::errInvalidState;
    content = content_;
    return vyr::sOK;
}

vyr::result_t BerReader::GetEncodedValue(vyr::ByteRange& encoded) const noexcept
{
    if (!HasValue())
        return vyr::errInvalidState;
    encoded = element_;
    return vyr::sOK;
}

vyr::result_t BerReader::GetChildren(BerReader& children) const noexcept
{
    if (!HasValue())
        return vyr::errInvalidState;
    children = BerReader(content_);
    children.inIndefiniteLength_ = indefinite_;
    return vyr::sOK;
}

vyr::result_t BerReader::GetValue(vyr::types::variant_t& value) const
{
    if (!HasValue())
        return vyr::errInvalidState;
    if (class_ != TagClass::Universal)
        return vyr::errNotSupported;
    return DecodeUniversalValue(*this, value);
}

} // namespace crypto::crypto_provider
