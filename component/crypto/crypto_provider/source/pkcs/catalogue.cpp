// A catalogue is a SignedData around a certificate trust list, whose members carry the digests of files. In a
// catalogue-stored signature the digest of that list stands in its place.

#include <internal/crypto_provider/pkcs_processor.h>

#include "authenticode_oids.h"
#include "ber_header.h"
#include "ber_values.h"
#include "field_path.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/trace.h>

#include <initializer_list>

namespace crypto::crypto_provider {
namespace {

constexpr std::uint32_t kContentTag = 0;

/// Headers are written by hand, since the parts that are copied may be BER and must stay as they are.
vyr::Bytes MakeElement(TagClass tagClass, bool constructed, std::uint32_t number,
                       std::initializer_list<vyr::ByteRange> parts)
{
    std::size_t length = 0;
    for (const vyr::ByteRange part : parts)
        length += part.size();

    // A length that the cast cuts short is also more than the vector takes.
    vyr::Bytes element = EncodeAsn1Header(tagClass, constructed, number, static_cast<std::uint32_t>(length));
    element.reserve(element.size() + length);
    for (const vyr::ByteRange part : parts)
        element.append(part);
    return element;
}

vyr::Bytes MakePrimitive(std::uint32_t number, vyr::ByteRange content)
{
    return MakeElement(TagClass::Universal, false, number, {content});
}

vyr::Bytes MakeSequence(std::initializer_list<vyr::ByteRange> parts)
{
    return MakeElement(TagClass::Universal, true, tag::Sequence, parts);
}

vyr::result_t ReportHash(vyr::ITracer* tracer, IFieldCallback& callback, const HashValue& hash)
{
    const vyr::result_t result = callback.ProcessHash(hash);
    VYR_RETURN_IF_FAILED(tracer, result, "cannot process catalogue hash");
    return result;
}

vyr::result_t ReportCreationTime(vyr::ITracer* tracer, IFieldCallback& callback, const BerReader& reader)
{
    if (!IsTime(reader))
    {
        VYR_TRACE_WARNING(tracer, "wrong catalogue creation timestamp type");
        return vyr::sOK;
    }
    vyr::datetime::TimeValue time{};
    VYR_RETURN_IF_FAILED(tracer, ParseAsn1Time(reader, time));
    VYR_RETURN_IF_FAILED(tracer, callback.ProcessCatalogueDate(time), "cannot process catalogue date");
    return vyr::sOK;
}

} // namespace

vyr::result_t PkcsProcessor::ParseCatalogue(const BerReader& reader, SignedDataInfo& info,
                                            IFieldCallback* callback) const
{
    SignedContent content;
    VYR_RETURN_IF_FAILED(tracer_,
                         OpenSignedContent(reader, OidCertTrustList(), tag::Sequence, "CertTrustList", content));
    if (info.flags.Has(SignedDataFlag::CatalogContent))
        KeepContent(content.hashed, info);
    if (!info.flags.Has(SignedDataFlag::CatalogMembers) || !callback)
        return vyr::sOK;
    const BerReader fields(content.element.Content());
    return ParseTrustList(fields, *callback);
}

/// Fields are taken by position: a catalogue has none of a trust list's optional ones.
vyr::result_t PkcsProcessor::ParseTrustList(BerReader fields, IFieldCallback& callback) const
{
    BerReader usages;
    vyr::ByteRange usage;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(fields, tag::Sequence, usages, "CertTrustList::objectOIDs"));
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(usages, tag::ObjectIdentifier, "CertTrustList::objectOIDs[]"));
    VYR_RETURN_IF_FAILED(tracer_, usages.GetContent(usage), "Cannot get OID");
    if (usage != OidCatalogList())
    {
        VYR_TRACE_ERROR(tracer_, "Error: unsupported object OID - " << GetOidText(usages));
        return vyr::errNotSupported;
    }

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CertTrustList::<some binary>");
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CertTrustList::catalogCreationTime");
    VYR_PASS_IF_FAILED(ReportCreationTime(tracer_, callback, fields));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CertTrustList::catalogListMembers");
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CertTrustList::catalogListItems");

    BerReader members;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(fields, tag::Sequence, members, "CertTrustList::catalogListItems"));
    if (!members.HasValue())
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "No hashes in catalog");
    for (; members.HasValue(); members.Next())
    {
        const vyr::result_t result = ParseCatalogueMember(members, callback);
        VYR_PASS_IF_FAILED(result);
        if (result == vyr::sFalse)
            break;
    }
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseCatalogueMember(const BerReader& reader, IFieldCallback& callback) const
{
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(reader, tag::Sequence, fields, "CatalogListItems::catalogListItem"));
    if (fields.IsUniversal(tag::OctetString))
    {
        // A member is named by a SHA-1 digest or by text, and only the length tells which.
        vyr::variant_t value;
        VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(fields, tag::OctetString, value, "CatalogListItem::checksum"));
        const HashValue checksum{static_cast<std::uint32_t>(HashType::Sha1), std::move(value.get<vyr::Bytes>())};
        if (checksum.digest.size() == GetDigestSize(HashType::Sha1))
        {
            const vyr::result_t result = ReportHash(tracer_, callback, checksum);
            if (vyr::FAILED(result) || result == vyr::sFalse)
                return result;
        }
    }

    BerReader attributes;
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CatalogListItem::itemAttributes");
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(fields, tag::Set, attributes, "CatalogListItems::itemAttributes"));
    for (; attributes.HasValue(); attributes.Next())
    {
        BerReader attribute;
        vyr::ByteRange type;
        VYR_RETURN_IF_FAILED(
            tracer_, GetAsn1ValueAsChildren(attributes, tag::Sequence, attribute, "ItemAttributes::itemAttribute"));
        VYR_RETURN_IF_FAILED(tracer_, attribute.GetContent(type));
        if (type == OidSpcIndirectDataContent())
            return ParseMemberDigest(attribute, callback);
    }
    return vyr::sOK;
}

/// A digest that cannot be used costs only its member, not the catalogue.
vyr::result_t PkcsProcessor::ParseMemberDigest(BerReader attribute, IFieldCallback& callback) const
{
    VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "wrong object structure - no object content");
    if (!attribute.IsUniversal(tag::Sequence) && !attribute.IsUniversal(tag::Set))
    {
        VYR_TRACE_ERROR(tracer_, "Error: wrong object content tag class - " << attribute.GetClass());
        return vyr::sOK;
    }

    const BerReader value(attribute.Content());
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(value, tag::Sequence, fields, "ItemAttribute::spcIndirectDataContent"));
    HashValue hash;
    if (vyr::FAILED(ParseSpcIndirectDataContent(fields, hash)))
        return vyr::sOK;
    return ReportHash(tracer_, callback, hash);
}

vyr::result_t PkcsProcessor::ParseCatalogStoredSignature(const BerReader& reader, SignedDataInfo& info) const
{
    BerReader fields;
    VYR_PASS_IF_FAILED(OpenObject(reader, fields, "OID"));
    if (fields.Content() != OidCatalogStoredSignature())
        VYR_RETURN(tracer_, vyr::errInvalidType, "Error: wrong OID - " << GetOidText(fields));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "wrong object structure - no object content");
    if (!fields.IsUniversal(tag::OctetString))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong stored catalog content info");
    VYR_PASS_IF_FAILED(CheckLastElement(fields, reader));

    vyr::variant_t digest;
    VYR_RETURN_IF_FAILED(tracer_, fields.GetValue(digest), "catalog content hash as octet string");
    info.catalogContentHash = std::move(digest.get<vyr::Bytes>());
    VYR_TRACE_DEBUG(tracer_, "catalog content hash data length: " << info.catalogContentHash.size());
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ConstructCatalogStoredSignature(vyr::ByteRange signature, vyr::ByteRange digest,
                                                             vyr::Bytes& output) const
{
    BerReader fields;
    VYR_PASS_IF_FAILED(OpenSignedData(BerReader(signature), fields));
    vyr::ByteRange version;
    VYR_RETURN_IF_FAILED(tracer_, fields.GetEncodedValue(version));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::digestAlgorithms field");
    const vyr::ByteRange digestAlgorithms = fields.Encoded();
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::contentInfo field");
    const vyr::ByteRange rest(fields.Encoded().end(), signature.end());

    const vyr::Bytes content = MakeSequence(
        {MakePrimitive(tag::ObjectIdentifier, OidCatalogStoredSignature()), MakePrimitive(tag::OctetString, digest)});
    const vyr::Bytes signedData = MakeSequence({version, digestAlgorithms, content, rest});
    output = MakeSequence({MakePrimitive(tag::ObjectIdentifier, asn1::der::content_types::SignedData()),
                           MakeElement(TagClass::ContextSpecific, true, kContentTag, {signedData})});
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
