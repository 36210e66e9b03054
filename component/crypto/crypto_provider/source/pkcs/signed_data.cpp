// SignedData and SignerInfo (RFC 5652 §5.1, §5.3).

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"
#include "signed_data_tags.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/trace.h>

#include <algorithm>
#include <cstring>

namespace crypto::crypto_provider {
namespace {

// Limits only what TraceSignedDataVersion warns about; no version is refused because of it.
constexpr std::int64_t kLatestKnownVersion = 3;

/// The members of the record that one SignerInfo fills.
struct Signer
{
    // These are references into the caller's SignedDataInfo, so filling a Signer fills the record
    // at once, and a Signer must not outlive it.
    vyr::u16string_t& issuer;
    vyr::u16string_t& serialNumber;
    vyr::ByteRange& digestAlgorithm;
    vyr::ByteRange& authenticatedAttributes;
    SignatureData& signature;
    // Appended to field names and messages, so that the trace tells a timestamp's signer from the
    // main one. It is empty for the main signer.
    const char* note;
};

// Lets ParseSignerInfo serve both modes with one body: a timestamp's signer goes to the
// counterSigner members and leaves those of the main signature alone.
Signer SelectSigner(SignedDataInfo& info, SignedDataMode mode)
{
    if (mode == SignedDataMode::Timestamp)
    {
        return {info.counterSignerIssuer,
                info.counterSignerSerialNumber,
                info.counterSignerDigestAlgorithm,
                info.counterSignerAuthenticatedAttributes,
                info.counterSignature,
                kTimestampNote};
    }
    return {info.signerIssuer,    info.signerSerialNumber,
            info.digestAlgorithm, info.authenticatedAttributes,
            info.signerSignature, ""};
}

// Traces and never fails, so an odd version does not stop the parse.
void TraceSignedDataVersion(vyr::ITracer* tracer, const vyr::variant_t& version)
{
    constexpr const char* kGoingOn = ". Trying to interpret it as usual.";
    // The version may be held as octets instead of a number. This case must return early, because
    // the code below takes the std::int64_t out of the variant.
    if (version.holds<vyr::Bytes>())
    {
        VYR_TRACE_WARNING(tracer, "(blob) Version of SignedData structure: "
                                      << vyr::text::hex_bytes(version.get<vyr::Bytes>()) << kGoingOn);
        return;
    }

    const std::int64_t number = version.get<std::int64_t>();
    VYR_TRACE_INFO(tracer, "Version of SignedData structure: " << number);
    // Versions 0 to 3 pass without a warning; -1 or 4, for example, is warned about.
    if (number < 0 || number > kLatestKnownVersion)
        VYR_TRACE_WARNING(tracer, "Unknown version of SignedData structure: " << number << kGoingOn);
}

/// How many octets of zeros `data` starts with: eight at a time, as the padding of a table may be megabytes long.
std::size_t CountLeadingZeros(vyr::ByteRange data) noexcept
{
    std::size_t zeros = 0;
    // `zeros` never exceeds the size, so the subtraction cannot wrap. With 20 zero octets the loop
    // takes 8 and then 16, and leaves the last 4 to the search below.
    for (std::uint64_t word = 0; data.size() - zeros >= sizeof word; zeros += sizeof word)
    {
        // Copying avoids an unaligned read, as `data` may start at any address. The byte order
        // does not matter, since the word is only compared with zero.
        std::memcpy(&word, data.data() + zeros, sizeof word);
        if (word != 0)
            break;
    }
    // The break above skips the step of the loop, so this search starts at the word that holds the
    // first nonzero octet and finds its exact place. If all octets are zero, the result is the
    // size of `data`.
    return static_cast<std::size_t>(std::find_if(data.begin() + static_cast<std::ptrdiff_t>(zeros), data.end(),
                                                 [](std::uint8_t octet) { return octet != 0; }) -
                                    data.begin());
}

} // namespace

// `data` goes both ways. On entry it starts with the structure to parse; afterwards it holds what
// follows that structure or, if the signer has a nested signature that is read, the view of that
// signature. `info` is filled step by step, so after a failure it may be partly written.
vyr::result_t PkcsProcessor::ParseSignedData(vyr::ByteRange& data, SignedDataInfo& info, IFieldCallback* callback,
                                             SignedDataMode mode) const
{
    const BerReader top(data);
    // Set before anything is checked, so `data` has moved past the element even when the parse
    // fails later. `top` keeps its own view and is not affected.
    data = top.GetRest();

    BerReader fields;
    VYR_PASS_IF_FAILED(OpenSignedData(top, fields));
    vyr::variant_t version;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(fields, tag::Integer, version, "SignedData::version"));
    TraceSignedDataVersion(tracer_, version);

    // From here `fields` moves forward only, one Next() per field, so the checks must stay in the
    // order in which the fields are encoded.
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::digestAlgorithms field");
    VYR_RETURN_IF_FAILED(tracer_, CheckAlgorithmIdentifiers(fields, "SignedData::digestAlgorithms"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::encapContentInfo field");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Sequence, "SignedData::encapContentInfo"));
    VYR_RETURN_IF_FAILED(tracer_, ParseEncapsulatedContent(fields, info, callback, mode));
    // The second child of encapContentInfo is the content itself. It is optional: without it, as
    // in a detached signature, signedContent stays as it was and the parse goes on. `fields` does
    // not move, because the children are read through a reader of their own.
    if (BerReader content; mode == SignedDataMode::Signature && vyr::SUCCEEDED(fields.GetChildren(content)) &&
                           vyr::SUCCEEDED(content.Next()))
    {
        info.signedContent = content.Encoded();
        // The content goes into signedParts before ParseSignerInfo adds the signed attributes, so
        // the parts stand in the order of the file.
        info.signedParts.push_back(info.signedContent);
    }

    // CMS makes the certificates optional; here a signature without them is of no use.
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::certificates field");
    // With this flag the certificates are mandatory, since ParseCertificates fails on any other
    // field. Without it, a structure that has only the revocation lists gets through.
    if (info.flags.Has(SignedDataFlag::Certificates))
        VYR_RETURN_IF_FAILED(tracer_, ParseCertificates(fields, info));
    if (fields.IsContextSpecific(kCertificatesTag))
    {
        VYR_RETURN_IF_FAILED(tracer_, CheckContextTag(fields, kCertificatesTag, "SignedData::certificates"));
        // Checked whether or not the certificates were collected, because ParseCertificates passes
        // over the other choices without an error.
        if (!HoldsOnlyCertificates(fields))
            VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "SignedData::certificates holds other than certificates");
        VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::signerInfos field");
    }
    else if (!fields.IsContextSpecific(kCrlsTag))
    {
        // Reached when neither optional field is there, so signerInfos directly after
        // encapContentInfo is refused at this point.
        VYR_RETURN_RESULT(tracer_, vyr::errNotFound, "no SignedData::signerInfos field");
    }
    // Tested after the certificates, never before: if the two fields are swapped, the certificates
    // end up where the SET of signers is expected and fail the type check.
    if (fields.IsContextSpecific(kCrlsTag))
    {
        VYR_RETURN_IF_FAILED(tracer_, CheckContextTag(fields, kCrlsTag, "SignedData::crls"));
        if (!HoldsOnlyRevocationLists(fields))
            VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "SignedData::crls holds other than revocation lists");
        VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignedData::signerInfos field(skip crls)");
    }
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Set, "SignedData::signerInfos"));
    // The set holds signers alone, and nothing follows it (RFC 5652 §5.1): openssl refuses another element in either
    // place, end-of-contents octets in a definite length among them, though only the first signer is read here.
    const auto isSigner = [](const BerReader& signer) {
        return signer.IsUniversal(tag::Sequence) ? vyr::sOK : vyr::errUnexpected;
    };
    VYR_RETURN_IF_FAILED(tracer_, ForEachElement(fields, isSigner), "SignedData::signerInfos holds other than signers");
    // Advances a copy, because `fields` must still stand on signerInfos for ParseSignerInfo. Only
    // vyr::sFalse means a proper end; a further element and an unreadable one are both refused.
    if (BerReader after = fields; MoveToNextElement(after) != vyr::sFalse)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "an element follows SignedData::signerInfos");
    // A timestamp's signer is read whatever the flags say. `data` is passed along so that a nested
    // signature can replace the rest that was stored at the start.
    if (mode == SignedDataMode::Timestamp || info.flags.Has(SignedDataFlag::SignerInfo))
        VYR_RETURN_IF_FAILED(tracer_, ParseSignerInfo(fields, info, mode, data));
    return vyr::sOK;
}

// Steps over whole top-level elements until one is a SEQUENCE that begins with the SignedData
// identifier, and returns the view from there on. The result is empty when there is none or when
// an element cannot be read.
vyr::ByteRange PkcsProcessor::PassOverNonSignedData(vyr::ByteRange data) const
{
    while (!data.empty())
    {
        // A run of zeros, such as the padding of a table, is a run of elements of two octets each.
        const std::size_t zeros = CountLeadingZeros(data);
        // Only pairs are skipped, to land where reading element by element would have. Of 5 zeros
        // followed by 30, 4 go; the fifth stays as a tag, with 30 as its length.
        data = data.subspan(zeros - zeros % 2);
        if (data.empty())
            return data;
        const BerReader top(data);
        if (!top.HasValue())
            return {};
        BerReader fields;
        // Looks only as far as the content type. Whether the rest is well formed is left to
        // ParseSignedData.
        if (top.IsUniversal(tag::Sequence) && vyr::SUCCEEDED(top.GetChildren(fields)) &&
            fields.IsUniversal(tag::ObjectIdentifier) && fields.Content() == asn1::der::content_types::SignedData())
            return data;
        data = top.GetRest();
    }
    return data;
}

// Opens the outer wrapper and leaves `fields` on the first field of SignedData, the version. An
// input with no readable element is refused first, with a message of its own.
vyr::result_t PkcsProcessor::OpenSignedData(const BerReader& reader, BerReader& fields) const
{
    if (!reader.HasValue())
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "top level ASN.1 object is invalid");
    BerReader signedData;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ObjectContent(reader, asn1::der::content_types::SignedData(), fields, &signedData));
    // `signedData` stands on the structure itself and `fields` inside it, so only the former can
    // show that the wrapped element is a SEQUENCE.
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(signedData, tag::Sequence, "SignedData"));
    return vyr::sOK;
}

// The first match wins and just one reader runs: with both CatalogStoredSignature and
// CatalogMembers set, only ParseCatalogStoredSignature is called. Timestamp mode comes ahead of
// all flags. With no matching flag the content is left unread, which is a success. Only
// ParseCatalogue gets the callback.
vyr::result_t PkcsProcessor::ParseEncapsulatedContent(const BerReader& reader, SignedDataInfo& info,
                                                      IFieldCallback* callback, SignedDataMode mode) const
{
    if (mode == SignedDataMode::Timestamp)
        return ParseTSTInfo(reader, info);
    if (info.flags.Has(SignedDataFlag::CatalogStoredSignature))
        return ParseCatalogStoredSignature(reader, info);
    if (info.flags.Has(SignedDataFlag::AnyContent))
        return GetContentInfo(reader, info);
    if (info.flags.Has(SignedDataFlag::SpcContent))
        return ParseContentInfo(reader, info);
    if (info.flags.HasAny(SignedDataFlag::CatalogContent | SignedDataFlag::CatalogMembers))
        return ParseCatalogue(reader, info, callback);
    return vyr::sOK;
}

// Collects the certificates as encoded views, tag and length included, without decoding them. They
// depend on the memory of the parsed input.
vyr::result_t PkcsProcessor::ParseCertificates(const BerReader& reader, SignedDataInfo& info) const
{
    if (!reader.IsContextSpecific(kCertificatesTag))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "no SignedData::certificates present");
    VYR_RETURN_IF_FAILED(tracer_, CheckContextTag(reader, kCertificatesTag, "SignedData::certificates"));

    // The other choices are attribute certificates and obsolete forms.
    BerReader choice;
    VYR_RETURN_IF_FAILED(tracer_, reader.GetChildren(choice), "cannot read SignedData::certificates");
    // End-of-contents octets are accepted only where they close the list; anywhere else they would
    // hide what comes after them. Other choices are passed over here and judged by
    // HoldsOnlyCertificates in ParseSignedData.
    for (; choice.HasValue(); choice.Next())
    {
        if (choice.IsUniversal(tag::Sequence))
            info.certificates.push_back(choice.Encoded());
        else if (choice.IsUniversal(tag::EndOfContents) && !ClosesTheList(choice))
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidSize, "end-of-contents octets among SignedData::certificates");
    }
    return vyr::sOK;
}

/// Reads the first signer only.
vyr::result_t PkcsProcessor::ParseSignerInfo(const BerReader& reader, SignedDataInfo& info, SignedDataMode mode,
                                             vyr::ByteRange& nestedSignature) const
{
    const Signer signer = SelectSigner(info, mode);
    // Adds the signer's note to each field name, so every path traced below shows which signer it
    // belongs to.
    const auto path = [&signer](const char* name) { return FieldPath(name, signer.note); };

    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Set, path("SignedData::signerInfos")));
    // A reader over the content of the set stands on its first element; it is not advanced, so
    // later signers are not looked at.
    const BerReader first(reader.Content());
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(first, tag::Sequence, fields, path("SignedData::signerInfos[0]")));

    BerReader id;
    // Only the type of the version matters; its value is not read.
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Integer, path("SignerInfo::version")));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::issuerAndSerialNumber field" << signer.note);
    // The signer must be named by issuer and serial number. CMS also allows a key identifier under
    // a context tag, which fails this type check.
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(fields, tag::Sequence, id, path("SignerInfo::issuerAndSerialNumber")));
    VYR_RETURN_IF_FAILED(tracer_, GetIssuerDistinguishedName(id, signer.issuer));
    VYR_RETURN_IF_FAILED(tracer_, id.Next(), "no IssuerAndSerialNumber::serialNumber field" << signer.note);
    VYR_RETURN_IF_FAILED(tracer_, GetSerialNumber(id, signer.serialNumber));
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(id),
                         "an element follows " << path("IssuerAndSerialNumber::serialNumber"));

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::digestAlgorithm field" << signer.note);
    VYR_RETURN_IF_FAILED(tracer_, GetObjectId(fields, signer.digestAlgorithm, path("SignerInfo::digestAlgorithm")));

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::authenticatedAttributes field" << signer.note);
    // The signed attributes are optional. If they are absent, `fields` already stands on
    // signatureAlgorithm and must not be advanced, so the Next() belongs inside this block.
    if (fields.IsContextSpecific(kSignedAttributesTag))
    {
        VYR_RETURN_IF_FAILED(
            tracer_, CheckContextTag(fields, kSignedAttributesTag, path("SignerInfo::authenticatedAttributes")));
        // The record keeps the attributes without their outer tag and length, while signedParts
        // below gets the whole element.
        signer.authenticatedAttributes = fields.Content();
        if (mode == SignedDataMode::Signature)
            info.signedParts.push_back(fields.Encoded());
        VYR_RETURN_IF_FAILED(tracer_, ParseSignedAttributes(fields, mode, info));
        VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::signatureAlgorithm field" << signer.note);
    }

    // This call and GetSignatureValue fill the same SignatureData, one with the algorithm and the
    // other with the signature octets.
    VYR_PASS_IF_FAILED(GetSignatureAlgorithm(fields, signer.signature, path("SignerInfo::signatureAlgorithm")));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::signature field" << signer.note);
    VYR_RETURN_IF_FAILED(tracer_, GetSignatureValue(fields, signer.signature, path("SignerInfo::signature")));

    const vyr::result_t present = MoveToUnsignedAttributes(fields, path("SignerInfo::unauthenticatedAttributes"));
    // Passes on failures only; vyr::sFalse, for absent attributes, goes through and is told apart
    // from vyr::sOK below.
    VYR_PASS_IF_FAILED(present);
    // A token's own unsigned attributes are not read, which also bounds the recursion.
    if (present == vyr::sOK && mode == SignedDataMode::Signature)
        VYR_RETURN_IF_FAILED(tracer_, ParseUnsignedAttributes(fields, info, nestedSignature));
    return vyr::sOK;
}

/// The last field of a SignerInfo: `vyr::sFalse` when there is none.
vyr::result_t PkcsProcessor::MoveToUnsignedAttributes(BerReader& fields, const FieldPath& path) const
{
    const vyr::result_t next = MoveToNextElement(fields);
    VYR_RETURN_IF_FAILED(tracer_, next, "cannot read " << path);
    if (next == vyr::sFalse)
        return vyr::sFalse;
    // Only one field may stand here, so another tag is an error and not a sign that the attributes
    // are absent.
    VYR_RETURN_IF_FAILED(tracer_, CheckContextTag(fields, kUnsignedAttributesTag, path));
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(fields), "an element follows " << path);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
