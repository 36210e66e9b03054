/*
 * Tells a PKCS #7 signature from other data by stepping into the outermost element and comparing
 * its first field with the signedData identifier. Each step needs the one before it to have
 * succeeded, and the first failure is returned.
 */
#include "format_processors/signed_data_detection.h"

#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/ber_reader.h>
#include <vyr/trace.h>

namespace filesystem_services::authenticode {

using crypto::crypto_provider::BerReader;
using crypto::crypto_provider::ProviderResult;

vyr::result_t DetectSignedData(vyr::ByteRange bytes, vyr::ITracer* tracer)
{
    VYR_TRACE_INFO(tracer, "Detect SignedData");
    const BerReader top(bytes);
    if (!top.HasValue())
        VYR_RETURN(tracer, ProviderResult::EncodingError, "error in top tag");

    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer, top.GetChildren(fields), "error in sequence");
    // An empty outer element has no first field, so it is refused before a tag is asked for.
    if (!fields.HasValue())
        VYR_RETURN(tracer, ProviderResult::EncodingError, "invalid sequence");
    if (!fields.IsUniversal(crypto::crypto_provider::tag::ObjectIdentifier))
        VYR_RETURN(tracer, ProviderResult::EncodingError, "first item in sequence is not OID");

    vyr::ByteRange contentType;
    VYR_RETURN_IF_FAILED(tracer, fields.GetContent(contentType), "get SignedData OID");
    if (contentType != crypto::asn1::der::content_types::SignedData())
        VYR_RETURN(tracer, ProviderResult::EncodingError, "invalid OID signedData PKCS #7");
    return vyr::sOK;
}

bool IsWholeSignedData(vyr::ByteRange bytes)
{
    // Detection runs first, so the rest is asked for only when the outer element could be read. A
    // signature with one byte after it passes DetectSignedData but fails here.
    return vyr::SUCCEEDED(DetectSignedData(bytes, nullptr)) && BerReader(bytes).GetRest().empty();
}

} // namespace filesystem_services::authenticode
