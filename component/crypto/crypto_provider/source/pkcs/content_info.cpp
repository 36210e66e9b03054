// The ContentInfo of RFC 5652 §3, and the signed content inside a SignedData.

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "authenticode_oids.h"
#include "ber_header.h"
#include "ber_values.h"
#include "field_path.h"

#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

constexpr std::uint8_t kEndOfContents[] = {0, 0};
/// content [0] EXPLICIT, in a ContentInfo (RFC 5652 §3) and in an EncapsulatedContentInfo (§5.2).
constexpr std::uint32_t kContentTag = 0;

/// Whether nothing follows `element` inside `parent` but the end-of-contents octets that close the parent's length,
/// when that is indefinite: only such a length ends in them (X.690 §8.1.5), and openssl refuses them in a definite one.
bool IsLastElement(const BerReader& element, const BerReader& parent)
{
    const vyr::ByteRange rest = element.GetRest();
    return rest.empty() || (parent.HasIndefiniteLength() && rest == vyr::ByteRange(kEndOfContents));
}

} // namespace

/// A content and the field that holds it are each one element. The signer's digest covers that element alone (its
/// content octets in PKCS #7, RFC 2315 §9.3; here the whole element in CMS, whose eContent it should be, RFC 5652
/// §5.4), so bytes after it would be signed by nobody, and a reader of the file could take an archive from them.
vyr::result_t PkcsProcessor::CheckLastElement(const BerReader& element, const BerReader& parent) const
{
    if (!IsLastElement(element, parent))
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidSize, "unsigned bytes after the content");
    return vyr::sOK;
}

/// Leaves `fields` on the OID.
vyr::result_t PkcsProcessor::OpenObject(const BerReader& reader, BerReader& fields, const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, path));
    if (!fields.IsOfType(tag::ObjectIdentifier))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong object structure - no OID");
    return vyr::sOK;
}

/// An attribute's values are a SET OF (RFC 5652 §5.3), whatever the attribute.
vyr::result_t PkcsProcessor::CheckAttributeValues(BerReader attribute, const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "no " << path << " field");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(attribute, tag::Set, path));
    // Walking the values finds end-of-contents octets where no indefinite length ends, which openssl refuses.
    VYR_RETURN_IF_FAILED(tracer_, ForEachElement(attribute, [](const BerReader&) { return vyr::sOK; }),
                         "cannot read " << path);
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(attribute), "an element follows " << path);
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::OpenContentWrapper(const BerReader& object, const BerReader& reader,
                                                BerReader& wrapper) const
{
    VYR_RETURN_IF_FAILED(tracer_, CheckContextTag(reader, kContentTag, "ContentInfo::content"));
    VYR_RETURN_IF_FAILED(tracer_, reader.GetChildren(wrapper), "cannot get object content wrapper");
    VYR_PASS_IF_FAILED(CheckLastElement(reader, object));
    VYR_PASS_IF_FAILED(CheckLastElement(wrapper, reader));
    return vyr::sOK;
}

/// Leaves `wrapper` on the content element, and `content` on the first element inside that.
vyr::result_t PkcsProcessor::GetAsn1ObjectContent(const BerReader& reader, vyr::ByteRange type, BerReader& content,
                                                  BerReader* wrapper) const
{
    BerReader fields;
    VYR_PASS_IF_FAILED(OpenObject(reader, fields, "OID"));
    if (fields.Content() != type)
    {
        VYR_TRACE_ERROR(tracer_, "Error: wrong OID - " << GetOidText(fields));
        return ProviderResult::UnsupportedAlgorithm;
    }
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "wrong object structure - no object content");

    BerReader wrapped;
    VYR_PASS_IF_FAILED(OpenContentWrapper(reader, fields, wrapped));
    if (wrapper)
        VYR_RETURN_IF_FAILED(tracer_, wrapper->Reset(wrapped.Encoded()), "cannot assign object content wrapper");
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(wrapped, kAnyType, content, "ObjectContent"));
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ReadSignedContent(const BerReader& reader, SignedContent& content) const
{
    BerReader fields;
    VYR_PASS_IF_FAILED(OpenObject(reader, fields, "OID"));
    content.type = fields.Content();
    // Content kept elsewhere leaves the type alone, or with the end-of-contents octets of an indefinite length, after
    // which nothing may follow: bytes that cannot be read as an element are no absent content either.
    const vyr::result_t next = fields.Next();
    if (next == vyr::errNotFound || (vyr::SUCCEEDED(next) && fields.IsUniversal(tag::EndOfContents)))
    {
        if (fields.HasValue() && !reader.HasIndefiniteLength())
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidSize, "end-of-contents octets in a definite length");
        if (fields.HasValue())
            VYR_PASS_IF_FAILED(CheckLastElement(fields, reader));
        return vyr::sOK;
    }
    VYR_RETURN_IF_FAILED(tracer_, next, "cannot read the content after its type");

    BerReader wrapper;
    VYR_PASS_IF_FAILED(OpenContentWrapper(reader, fields, wrapper));
    content.present = true;
    if (!wrapper.IsUniversal(tag::OctetString))
    {
        // Data is an OCTET STRING in both forms (RFC 2315 §8, RFC 5652 §4): Java takes a block whose data is any other
        // element for no signature.
        if (content.type == asn1::der::content_types::Data())
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidType, "data that is no octet string");
        // The signer hashes the content octets of the content's DER encoding (RFC 2315 §9.3); those of an indefinite
        // length end in end-of-contents octets that no DER encoding has, and osslsigncode takes no such content.
        if (wrapper.HasIndefiniteLength())
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidSize, "content of indefinite length outside an octet string");
        content.hashed = wrapper.Content();
        content.element = wrapper;
        return vyr::sOK;
    }

    VYR_TRACE_INFO(tracer_, "ContentInfo is encapsulated in octet string, reading string content..");
    content.inOctetString = true;
    if (!wrapper.IsConstructed())
    {
        content.hashed = wrapper.Content();
        return vyr::sOK;
    }
    vyr::variant_t octets;
    VYR_RETURN_IF_FAILED(tracer_, wrapper.GetValue(octets), "ContentInfo as octet string");
    content.joined = std::move(octets.get<vyr::Bytes>());
    content.hashed = content.joined;
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::OpenSignedContent(const BerReader& reader, vyr::ByteRange type, std::uint32_t elementType,
                                               const FieldPath& path, SignedContent& content) const
{
    VYR_PASS_IF_FAILED(ReadSignedContent(reader, content));
    if (content.type != type)
    {
        VYR_TRACE_ERROR(tracer_, "Error: wrong OID - " << GetOidText(BerReader(reader.Content())));
        return ProviderResult::UnsupportedAlgorithm;
    }
    if (!content.present)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "no content in " << path);

    // The octets are the encoding of one element and nothing else: what follows it would be hashed, but read by nobody.
    if (content.inOctetString)
    {
        VYR_RETURN_IF_FAILED(tracer_, content.element.Reset(content.hashed), path << " as octet string");
        if (content.element.Encoded() != content.hashed)
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidSize, "unsigned bytes after the content");
    }
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(content.element, elementType, path));
    // The readers of the other side decode the whole content, also the fields that this one passes over.
    if (HoldsMalformedObjectIdentifier(content.element.Encoded()))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, path << " holds an object identifier that is not one in DER");
    return vyr::sOK;
}

void PkcsProcessor::KeepContent(vyr::ByteRange content, SignedDataInfo& info) const
{
    info.content.assign(content);
    VYR_TRACE_DEBUG(tracer_, "ContentInfo data length: " << content.size());
}

vyr::result_t PkcsProcessor::ParseContentInfo(const BerReader& reader, SignedDataInfo& info) const
{
    SignedContent content;
    VYR_RETURN_IF_FAILED(
        tracer_,
        OpenSignedContent(reader, OidSpcIndirectDataContent(), tag::Sequence, "SpcIndirectDataContent", content),
        "expected OidSpcIndirectDataContent");
    // PKCS #7 signs the content without its header, so nobody but its type vouches for that header.
    KeepContent(content.hashed, info);
    return ParseSpcIndirectDataContentHashes(BerReader(content.element.Content()), info);
}

vyr::result_t PkcsProcessor::GetContentInfo(const BerReader& reader, SignedDataInfo& info) const
{
    SignedContent content;
    VYR_PASS_IF_FAILED(ReadSignedContent(reader, content));
    info.contentType = content.type;
    if (!content.present)
    {
        VYR_TRACE_INFO(tracer_, "signed data content info is external");
        info.flags.Set(SignedDataFlag::Detached);
        return vyr::sOK;
    }
    KeepContent(content.hashed, info);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
