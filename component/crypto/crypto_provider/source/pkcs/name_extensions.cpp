// The extensions that are made of general names (RFC 5280 §4.2.1.6, §4.2.1.10, §4.2.2.1).

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

// The choices of a GeneralName are numbered from 0 to 8, registeredID being the last.
constexpr std::uint32_t kLastGeneralNameTag = 8;
constexpr std::uint32_t kPermittedSubtreesTag = 0;
constexpr std::uint32_t kExcludedSubtreesTag = 1;
// These two number the fields inside one GeneralSubtree. They equal the subtree tags above but
// apply one level deeper, so the two pairs aren't interchangeable.
constexpr std::uint32_t kMinimumTag = 0;
constexpr std::uint32_t kMaximumTag = 1;

constexpr const char* kInvalidGeneralNames = "Invalid General Names sequence";
constexpr const char* kExtraConstraints = "Extra content of name constraints";
constexpr const char* kWrongAddressSize = "Unexpected size of IP address:";

/// Null for a method that is not supported.
vyr::vector_t<vyr::string_t>* SelectUris(AuthorityInformationAccess& access, vyr::ByteRange method)
{
    if (method == asn1::der::access_methods::Ocsp())
        return &access.ocspUris;
    if (method == asn1::der::access_methods::CaIssuers())
        return &access.caIssuersUris;
    return nullptr;
}

void TraceUris(vyr::ITracer* tracer, const char* name, const vyr::vector_t<vyr::string_t>& uris)
{
    for (std::size_t i = 0; i < uris.size(); ++i)
        VYR_TRACE_DEBUG(tracer, name << " #" << i << ": " << uris[i]);
}

} // namespace

// Reads the element on which `reader` stands and doesn't move it; callers step on themselves. The
// content is stored as raw bytes, without a check that it suits the type.
vyr::result_t PkcsProcessor::ParseGeneralNameData(const BerReader& reader, GeneralName& name) const
{
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of General Name not allowed.");
    // The class has to be checked before the number: a universal INTEGER also has tag 2 and would
    // otherwise pass for a dNSName.
    if (reader.GetClass() != TagClass::ContextSpecific)
        VYR_RETURN(tracer_, vyr::errUnspecified, "Invalid class tag:" << reader.GetClass());
    if (reader.GetTag() > kLastGeneralNameTag)
        VYR_RETURN(tracer_, vyr::errUnexpected, "Unexpected content type:" << reader.GetTag());
    // The values of GeneralNameType lie one above the tags, so a URI with tag 6 is stored as 7.
    // The range check above keeps the cast within 1 to 9.
    name = {static_cast<GeneralNameType>(reader.GetTag() + 1), vyr::Bytes(reader.Content())};
    return vyr::sOK;
}

// Gathers the names of each SEQUENCE in the value into one list, in their order. `names` is
// replaced only when everything was read, so a failure leaves the caller's list as it was.
vyr::result_t PkcsProcessor::ParseSubjectAltNames(vyr::ByteRange value, vyr::vector_t<GeneralName>& names) const
{
    BerReader sequences;
    VYR_RETURN_IF_FAILED(tracer_, OpenList(value, sequences), kInvalidGeneralNames);

    const Asn1Helper helper(tracer_);
    vyr::vector_t<GeneralName> parsed;
    while (sequences.HasValue())
    {
        vyr::ByteRange content;
        // Called to require a SEQUENCE; `content` isn't used further, since ParseGeneralNames
        // opens the same element through the reader.
        VYR_RETURN_IF_FAILED(tracer_, helper.GetRequiredValue(TagClass::Universal, tag::Sequence, sequences, content));
        VYR_RETURN_IF_FAILED(tracer_, ParseGeneralNames(sequences, parsed));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(sequences));
    }
    names = std::move(parsed);
    return vyr::sOK;
}

/// Appends to `names`.
vyr::result_t PkcsProcessor::ParseGeneralNames(const BerReader& element, vyr::vector_t<GeneralName>& names) const
{
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, OpenList(element, list), kInvalidGeneralNames);
    // A list without names is an error, unlike an empty subtree list in ParseGeneralSubtrees.
    if (!list.HasValue())
        VYR_RETURN(tracer_, vyr::errUnspecified, kInvalidGeneralNames);

    // The list may already hold names from an earlier sequence, so the trace counts only those
    // added here.
    const std::size_t oldCount = names.size();
    while (list.HasValue())
    {
        // The entry is appended before it is parsed, so a failure leaves an unfinished one at the
        // end. ParseSubjectAltNames therefore passes a local list.
        VYR_RETURN_IF_FAILED(tracer_, ParseGeneralNameData(list, names.emplace_back()));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(list));
    }
    VYR_TRACE_INFO(tracer_, "Loaded items:" << names.size() - oldCount);
    return vyr::sOK;
}

// Reads the two optional fields in their fixed order, permitted and then excluded. Anything left
// over, such as a permitted list that follows the excluded one, is an error. `constraints` changes
// only on success.
vyr::result_t PkcsProcessor::ParseNameConstraints(vyr::ByteRange value, NameConstraints& constraints) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const BerReader reader(value);
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of Name Constraints not allowed.");

    constexpr FieldPath kPath = "NameConstraints as Sequence";
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Sequence, kPath));
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, fields), "cannot get " << kPath);

    const Asn1Helper helper(tracer_);
    NameConstraints parsed;
    std::optional<vyr::ByteRange> subtrees;
    // GetOptionalValueEx moves `fields` past a field that it finds, so a copy keeps the position
    // from which the subtrees are then opened.
    BerReader element = fields;
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValueEx(fields, kPermittedSubtreesTag, subtrees));
    if (subtrees)
        VYR_RETURN_IF_FAILED(tracer_, ParseGeneralSubtrees(element, parsed.permittedSubtrees));
    // Taken again, because `fields` may have moved past the permitted subtrees.
    element = fields;
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValueEx(fields, kExcludedSubtreesTag, subtrees));
    if (subtrees)
        VYR_RETURN_IF_FAILED(tracer_, ParseGeneralSubtrees(element, parsed.excludedSubtrees));
    if (fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, kExtraConstraints);

    constraints = std::move(parsed);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t PkcsProcessor::ParseGeneralSubtrees(const BerReader& element,
                                                  std::optional<vyr::vector_t<GeneralSubtree>>& subtrees) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, OpenList(element, list), "cannot get GeneralSubtrees");

    const Asn1Helper helper(tracer_);
    // Set before the loop so that a field which is present but empty gives an empty list, while an
    // absent field stays nullopt.
    subtrees.emplace();
    while (list.HasValue())
    {
        vyr::ByteRange subtree;
        // Checks the tag only; ParseGeneralSubtree opens the element itself and `subtree` isn't
        // read.
        VYR_RETURN_IF_FAILED(tracer_, helper.GetRequiredValue(TagClass::Universal, tag::Sequence, list, subtree));
        VYR_RETURN_IF_FAILED(tracer_, ParseGeneralSubtree(list, subtrees->emplace_back()));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(list));
    }
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

// Reads the base name by its position and the two distances by their tags. This matters because
// the base is context-specific as well: tag 1 is an rfc822Name when it comes first and the maximum
// after that. A subtree with nothing but a base gets minimum 0 and no maximum.
vyr::result_t PkcsProcessor::ParseGeneralSubtree(const BerReader& element, GeneralSubtree& subtree) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, element.GetChildren(fields));
    if (!fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of General Subtree not allowed.");
    VYR_RETURN_IF_FAILED(tracer_, ParseGeneralNameData(fields, subtree.base), "Failed to parse General Name data.");
    VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(fields));

    const Asn1Helper helper(tracer_);
    std::optional<std::uint32_t> minimum;
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValueEx(fields, kMinimumTag, minimum));
    // RFC 5280 defines 0 as the default of minimum. The maximum has no default, so its absence is
    // kept as nullopt.
    subtree.minimum = minimum.value_or(0);
    VYR_RETURN_IF_FAILED(tracer_, helper.GetOptionalValueEx(fields, kMaximumTag, subtree.maximum));
    if (fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, kExtraConstraints);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

// Collects OCSP and CA issuer addresses in the order of the extension. One malformed description
// fails the whole extension and leaves `access` untouched, but a well-formed one of an unsupported
// kind is merely skipped, so success may come with both lists empty.
vyr::result_t PkcsProcessor::ParseAuthorityInformationAccess(vyr::ByteRange value,
                                                             AuthorityInformationAccess& access) const
{
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(BerReader(value), tag::Sequence, list, "AccessDescription"));
    if (!list.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Empty content of AuthorityInformationAccess not allowed.");

    AuthorityInformationAccess parsed;
    while (list.HasValue())
    {
        VYR_PASS_IF_FAILED(ParseAccessDescription(list, parsed));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(list));
    }
    TraceUris(tracer_, "caIssuersUri", parsed.caIssuersUris);
    TraceUris(tracer_, "ocspUri", parsed.ocspUris);
    access = std::move(parsed);
    return vyr::sOK;
}

// Adds at most one URI to `access`. An unsupported method or location is traced and ignored, yet
// the rest of the description is still parsed, so a malformed one is refused whatever its method.
vyr::result_t PkcsProcessor::ParseAccessDescription(const BerReader& reader, AuthorityInformationAccess& access) const
{
    constexpr FieldPath kMethodPath = "AccessDescription::accessMethod";
    BerReader fields;
    vyr::ByteRange method;
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(reader, tag::Sequence, fields, "AccessDescription::AccessDescription"));
    VYR_RETURN_IF_FAILED(tracer_, fields.GetContent(method), kMethodPath);
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), kMethodPath);
    // Null from here on means that the location is checked but not stored.
    vyr::vector_t<vyr::string_t>* const uris = SelectUris(access, method);
    if (!uris)
        VYR_TRACE_WARNING(tracer_, "AIA extension contains unsupported accessMethod " << asn1::der::OidToString(method)
                                                                                      << ". Ignored.");

    GeneralName location;
    VYR_RETURN_IF_FAILED(tracer_, ParseGeneralNameData(fields, location));
    VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(fields), "AccessDescription::accessLocation");
    const bool isUri = location.type == GeneralNameType::UniformResourceIdentifier;
    if (!isUri)
        VYR_TRACE_WARNING(tracer_,
                          "AIA extension contains unsupported accessLocation type " << location.type << ". Ignored.");
    if (fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected,
                   "Extra content of AccessDescription in AuthorityInformationAccess extension");

    // Comes last, after the check for extra content, so a description that fails adds nothing.
    if (uris && isUri)
        uris->emplace_back(BytesToStringView(location.value));
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseIpAddress(vyr::ByteRange octets, IpAddress& address) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const std::optional<IpAddress> parsed = MakeIpAddress(octets);
    if (!parsed)
        VYR_RETURN(tracer_, vyr::errUnexpected, kWrongAddressSize << octets.size());
    address = *parsed;
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t PkcsProcessor::ParseIpAddressRange(vyr::ByteRange octets, IpAddress& address, IpAddress& mask) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    // An odd size leaves the spare octet in the second half: 9 octets split into 4 and 5, and
    // MakeIpAddress refuses the 5. Two accepted halves thus always have the same IP version.
    const std::size_t half = octets.size() / 2;
    const std::optional<IpAddress> first = MakeIpAddress(octets.first(half));
    const std::optional<IpAddress> second = MakeIpAddress(octets.subspan(half));
    if (!first || !second)
        VYR_RETURN(tracer_, vyr::errUnexpected, kWrongAddressSize << octets.size());
    // Both outputs are written only after both halves were accepted, so a failure changes neither.
    address = *first;
    mask = *second;
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace crypto::crypto_provider
