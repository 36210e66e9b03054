/*
 * Writes a count line for a set of certificates, then one summary line per certificate. The two
 * public functions differ in that first line and in the word used for an entry, then share one
 * template that probes the tracer, parses and prints. Parsing stops at the first bad entry, so the
 * lines before it are already in the trace when the failure code comes back.
 */
#include "tracing.h"

#include "oid_names.h"
#include "result_codes.h"
#include "texts.h"

#include <crypto/asn1/der/rdn_sequence_to_string.h>

namespace crypto::qel::common_objects {
namespace {

using asn1::der::AsndResult;

// An empty name adds nothing, not even its label, while one that cannot be turned into text keeps
// the label and shows a placeholder.
void WriteName(vyr::TextStream& stream, const char* label, ByteSpan name)
{
    if (name.empty())
        return;
    vyr::string_t text;
    stream << ", " << label << "='" << (asn1::der::RdnSequenceToString(name, text) ? text.view() : "<unknown>") << "'";
}

template <class List>
vyr::result_t TraceCertificatesImpl(vyr::ITracer* tracer, const List& list, const char* kind)
{
    // Probes the level with an empty record, so no certificate is parsed for a trace that would
    // drop it. The code that lets the work go on is errTraceLevelOk, not sOK, and a refusal counts
    // as success.
    if (!tracer || tracer->BeginRecord(vyr::TraceLevel::Info, nullptr, 0) != vyr::errTraceLevelOk)
        return vyr::sOK;

    for (std::size_t i = 0; i < list.size(); ++i)
    {
        AsndCertificate certificate;
        if (const AsndResult result = AsndParseAndValidateCertificate(list[i], certificate); result != AsndResult::Ok)
            VYR_RETURN(tracer, QelErrorToResultCode(qelErrInvalidFormat),
                       "Cannot parse " << kind << " #" << i << ", asndRes=" << result);
        VYR_TRACE_INFO(tracer, "#" << i << " " << CertificateSummary{certificate});
    }
    return vyr::sOK;
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateSummary summary)
{
    using vyr::datetime::TimeValue;

    const AsndCertificate& certificate = summary.certificate;
    stream << "Serial=" << vyr::text::hex_bytes(certificate.serialNumber)
           << ", NotBefore=" << TimeValue(certificate.notBefore) << ", NotAfter=" << TimeValue(certificate.notAfter);
    WriteName(stream, "Subj", certificate.subject);
    WriteName(stream, "Issuer", certificate.issuer);
    if (certificate.hasCustomPurposes)
        stream << ", Purposes='" << PurposesText{certificate.customPurposes.purposes} << "'";
    return stream;
}

vyr::result_t TraceAnchors(vyr::ITracer* tracer, const RootCertificates& anchors,
                           std::optional<TestRootHandlingPolicyFlags> flags)
{
    if (flags)
        VYR_TRACE_INFO(tracer, "TestRoots: count=" << anchors.size() << ", TestRootHandlingPolicyFlags=" << *flags);
    else
        VYR_TRACE_INFO(tracer, "TrustedRoots: count=" << anchors.size());
    return TraceCertificatesImpl(tracer, anchors, "anchor");
}

vyr::result_t TraceCertificates(vyr::ITracer* tracer, const CertificateSet& certificates)
{
    VYR_TRACE_INFO(tracer, "Certificates: count=" << certificates.size());
    return TraceCertificatesImpl(tracer, certificates, "certificate");
}

} // namespace crypto::qel::common_objects
