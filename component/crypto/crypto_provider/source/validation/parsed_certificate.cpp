/*
 * Turns a certificate's raw fields into a ParsedCertificate: the two names, whether it is
 * self-issued, and an optional member for each extension that is understood. Create parses the
 * names, turns away repeated extensions and then passes the extensions one by one to an
 * ExtensionReader, which writes into the new record. A malformed known extension makes Create
 * fail, whereas a critical one that is not understood only sets hasUnsupportedCriticalExtension
 * and leaves the verdict to the record's user. The caller gets the record only when all steps have
 * succeeded.
 */
#include "asn1_null.h"
#include "common/certificate_helper.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/name_comparison.h>
#include <internal/crypto_provider/parsed_certificate.h>
#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::certificate {
namespace {

namespace der = asn1::der;

/// Extensions under this arc only mark a kind of certificate, and have a NULL for a value.
constexpr vyr::ByteRange kMarkerExtensionArc = der::Oid<"1.2.840.113635.100.6.1">();

// Goes through every qualifier instead of stopping at the first unknown one, so that the trace
// names them all.
bool HasCertificatePoliciesUnknownQualifier(vyr::ITracer* tracer, const vyr::vector_t<PolicyInformation>& policies)
{
    bool found = false;
    for (const PolicyInformation& policy : policies)
    {
        for (const PolicyQualifierInfo& qualifier : policy.policyQualifiers)
        {
            const vyr::ByteRange id = qualifier.policyQualifierId;
            if (id == der::policy_qualifiers::Cps() || id == der::policy_qualifiers::UserNotice())
                continue;
            VYR_TRACE_INFO(tracer, "Unknown qualifier " << der::OidToString(id) << " in CertificatePolicy "
                                                        << der::OidToString(policy.policyIdentifier));
            found = true;
        }
    }
    return found;
}

// openssl decodes these extensions of every certificate that it verifies, and refuses a certificate with one that it
// cannot decode ("invalid certificate"). The path here has no use for them, so only their form is checked.

/// SubjectKeyIdentifier ::= KeyIdentifier, an OCTET STRING (RFC 5280 §4.2.1.2).
bool IsKeyIdentifier(vyr::ByteRange value)
{
    const BerReader identifier(value);
    // DER allows an OCTET STRING only in primitive form, so one built from pieces is refused.
    return identifier.IsUniversal(tag::OctetString) && !identifier.IsConstructed();
}

/// DistributionPointName ::= CHOICE { fullName [0] GeneralNames, nameRelativeToCRLIssuer [1] RelativeDistinguishedName
/// }
bool IsDistributionPointName(const BerReader& field)
{
    BerReader name;
    // Both alternatives hold further elements, so a primitive one is refused. The names inside are
    // not decoded.
    return vyr::SUCCEEDED(field.GetChildren(name)) && name.HasValue() && name.GetClass() == TagClass::ContextSpecific &&
           name.GetTag() <= 1 && name.IsConstructed();
}

/// CRLDistributionPoints ::= SEQUENCE SIZE (1..MAX) OF DistributionPoint, each a SEQUENCE of an optional
/// distributionPoint [0], reasons [1] (a BIT STRING) and cRLIssuer [2], in this order (RFC 5280 §4.2.1.13). openssl
/// takes an empty list, and refuses a point without any of them.
bool AreDistributionPoints(vyr::ByteRange value)
{
    constexpr std::uint32_t kDistributionPointTag = 0;
    constexpr std::uint32_t kReasonsTag = 1;
    constexpr std::uint32_t kLastTag = 2;
    const BerReader list(value);
    BerReader point;
    if (!list.IsUniversal(tag::Sequence) || vyr::FAILED(list.GetChildren(point)))
        return false;
    for (; point.HasValue(); (void)point.Next())
    {
        BerReader field;
        if (!point.IsUniversal(tag::Sequence) || vyr::FAILED(point.GetChildren(field)) || !field.HasValue())
            return false;
        // `least` is the lowest tag still allowed, which enforces the order and rules out repeats:
        // [0] then [2] passes as it goes from 0 to 1 to 3, while in [2] then [0] the 0 is below 3.
        for (std::uint32_t least = 0; field.HasValue(); (void)field.Next())
        {
            const std::uint32_t number = field.GetTag();
            // The reasons stand for a BIT STRING and must be primitive; the other two fields hold
            // elements and must be constructed. The comparison of the two flags refuses a field
            // whose form is the wrong one for its tag.
            if (field.GetClass() != TagClass::ContextSpecific || number < least || number > kLastTag ||
                field.IsConstructed() == (number == kReasonsTag) ||
                (number == kDistributionPointTag && !IsDistributionPointName(field)))
                return false;
            least = number + 1;
        }
    }
    return true;
}

/// RFC 5280 §4.2: "A certificate MUST NOT include more than one instance of a particular extension." A reader that
/// keeps the first copy and one that keeps the last would otherwise judge two different certificates.
bool RepeatsAnExtension(vyr::ITracer* tracer, const vyr::vector_t<CertificateExtension>& extensions)
{
    vyr::vector_t<vyr::ByteRange> ids;
    ids.reserve(extensions.size());
    for (const CertificateExtension& extension : extensions)
        ids.push_back(extension.id);
    // Sorting brings equal identifiers side by side, so one pass finds a repeat without comparing
    // every pair in a list whose length the certificate sets.
    std::sort(ids.begin(), ids.end());
    const auto repeated = std::adjacent_find(ids.begin(), ids.end());
    if (repeated == ids.end())
        return false;
    VYR_TRACE_ERROR(tracer, "Repeated extension " << der::OidToString(*repeated));
    return true;
}

// Refers to the parser and the record of Create, so it must not outlive either. Each optional
// member is emplaced before its value is parsed, so after a failure it is engaged but may be
// incomplete; Create then drops the whole record.
class ExtensionReader
{
public:
    ExtensionReader(vyr::ITracer* tracer, const PkcsProcessor& parser, ParsedCertificate& target)
        : tracer_(tracer), parser_(parser), target_(target)
    {}

    // A second copy of an extension would replace the first through emplace without notice, which
    // is why Create looks for repeats beforehand.
    vyr::result_t Read(const CertificateExtension& extension)
    {
        namespace known = der::certificate_extensions;
        const vyr::ByteRange id = extension.id;
        const vyr::ByteRange value = extension.value;

        if (id == known::KeyUsage())
            return parser_.ParseKeyUsage(value, target_.keyUsage.emplace());
        if (id == known::SubjectAlternativeName())
            return parser_.ParseSubjectAltNames(value, target_.subjectAltNames.emplace());
        if (id == known::BasicConstraints())
            return parser_.ParseBasicConstraints(value, target_.basicConstraints.emplace());
        if (id == known::NameConstraints())
            return ReadNameConstraints(extension);
        if (id == known::CertificatePolicies())
            return ReadCertificatePolicies(extension);
        if (id == known::PolicyMappings())
            return parser_.ParsePolicyMappings(value, target_.policyMappings.emplace());
        if (id == known::PolicyConstraints())
            return parser_.ParsePolicyConstraints(value, target_.policyConstraints.emplace());
        if (id == known::ExtendedKeyUsage())
            return parser_.ParseExtendedKeyUsage(value, target_.extendedKeyUsage.emplace());
        if (id == known::InhibitAnyPolicy())
            return parser_.ParseInhibitAnyPolicy(value, target_.inhibitAnyPolicy.emplace());
        if (id == known::MicrosoftApplicationCertificatePolicy())
            return ReadApplicationPolicies(extension);
        // A well-formed key identifier or distribution point list goes on to NoteUnknown, because
        // its content is not used; marked critical, it counts as unsupported.
        if ((id == known::SubjectKeyIdentifier() && !IsKeyIdentifier(value)) ||
            (id == known::CrlDistributionPoints() && !AreDistributionPoints(value)))
            VYR_RETURN(tracer_, vyr::errUnexpected, "Malformed extension " << der::OidToString(id));

        NoteUnknown(extension);
        return vyr::sOK;
    }

private:
    vyr::result_t ReadNameConstraints(const CertificateExtension& extension)
    {
        VYR_PASS_IF_FAILED(parser_.ParseNameConstraints(extension.value, target_.nameConstraints.emplace()));
        // The parser is given only the value, so the critical flag is copied separately, after
        // emplace has made the new object. NameConstraint needs it to decide whether a form that
        // it cannot match is an error.
        target_.nameConstraints->isCritical = extension.critical;
        return vyr::sOK;
    }

    vyr::result_t ReadCertificatePolicies(const CertificateExtension& extension)
    {
        VYR_PASS_IF_FAILED(parser_.ParseCertificatePolicies(extension.value, target_.certificatePolicies.emplace()));
        // In an extension that is not critical the qualifiers are not examined, and unknown ones
        // have no effect.
        if (extension.critical && HasCertificatePoliciesUnknownQualifier(tracer_, *target_.certificatePolicies))
        {
            VYR_TRACE_INFO(tracer_, "Unknown qualifier(s) in critical CertificatePolicy extension");
            target_.hasUnsupportedCriticalExtension = true;
        }
        return vyr::sOK;
    }

    // Parsed like the certificate policies, but kept in a member of its own. The lack of a
    // critical mark is only traced, and unknown qualifiers are not looked for.
    vyr::result_t ReadApplicationPolicies(const CertificateExtension& extension)
    {
        if (!extension.critical)
        {
            VYR_TRACE_INFO(
                tracer_,
                "MicrosoftApplicationCertificatePolicy(1.3.6.1.4.1.311.21.10) extension not marked as critical.");
        }
        return parser_.ParseCertificatePolicies(extension.value, target_.applicationCertificatePolicies.emplace());
    }

    void NoteUnknown(const CertificateExtension& extension)
    {
        // Both conditions are needed: a critical extension under the arc with any value but NULL
        // may carry a demand that is not understood here, and is flagged.
        const bool isMarker = extension.id.starts_with(kMarkerExtensionArc) && IsAsn1Null(extension.value);
        if (!extension.critical || isMarker)
            return;
        VYR_TRACE_INFO(tracer_, "Unsupported critical extension " << der::OidToString(extension.id));
        target_.hasUnsupportedCriticalExtension = true;
    }

    vyr::ITracer* tracer_;
    const PkcsProcessor& parser_;
    ParsedCertificate& target_;
};

} // namespace

// A certificate without the extension is not restricted, while an extension with no octets allows
// nothing. One bit in common with the first octet is enough.
bool ParsedCertificate::AllowsAnyKeyUsage(KeyUsageBits bits) const
{
    if (!keyUsage)
        return true;
    const vyr::ByteRange stored = keyUsage->data;
    return !stored.empty() && KeyUsageBits(stored.front()).HasAny(bits);
}

vyr::result_t ParsedCertificate::Create(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificate> certificate,
                                        std::unique_ptr<ParsedCertificate>* parsed)
{
    auto record = std::make_unique<ParsedCertificate>();
    VYR_RETURN_IF_FAILED(tracer, certificate->GetFields(&record->fields), "Failed to get certificate fields");
    const CertificateFields& fields = *record->fields;

    common::RenderedNames names;
    // Reads through `certificate`, so it has to stay ahead of the move below, which gives the
    // pointer away to the record.
    VYR_CHECK_RESULT(common::CertificateHelper::GetRenderedNames(*certificate, names));
    record->certificate = std::move(certificate);

    const PkcsProcessor parser(tracer);
    VYR_RETURN_IF_FAILED(tracer, parser.ParseSubjectName(fields.subject.encoded, record->subject),
                         "Failed to parse certificate subject name");
    VYR_RETURN_IF_FAILED(tracer, parser.ParseIssuerName(fields.issuer.encoded, record->issuer),
                         "Failed to parse certificate issuer name");

    // Texts can agree where the names differ (a TeletexString and a UTF8String of the same octets), and a
    // self-issued certificate escapes the path length and name constraints (RFC 5280 §6.1.4 (l), §6.1.3 (b)).
    record->isSelfIssued = names.equal && AreNamesEqual(record->subject, record->issuer);

    if (RepeatsAnExtension(tracer, fields.extensions))
        return vyr::errUnexpected;
    ExtensionReader reader(tracer, parser, *record);
    for (const CertificateExtension& extension : fields.extensions)
        VYR_RETURN_IF_FAILED(tracer, reader.Read(extension));

    *parsed = std::move(record);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::certificate
