/*
 * Checks and reads single ASN.1 elements for the larger parsers of PkcsProcessor, such as those
 * for SignedData and its attributes. A caller hands over a BerReader that stands on the element,
 * the type it expects and a FieldPath that serves the trace text alone. The type is checked first
 * and the value read only after that, so a failure is traced with the path and comes back as a
 * result code. The methods are const and share nothing but tracer_. What they give out as a
 * ByteRange is a view into the encoded input, which must therefore outlive the results.
 */
#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "ber_values.h"
#include "field_path.h"

#include <internal/crypto_provider/bin2str.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

/// A positive number loses all its leading zero octets. A negative one keeps a sign octet, needed or not.
vyr::u16string_t FormatShortSerialNumber(std::int64_t number)
{
    std::uint8_t octets[sizeof(number)];
    // The cast keeps the two's complement bits, so -1 is stored as eight octets of FF.
    vyr::StoreBe<std::uint64_t>(octets, 0, static_cast<std::uint64_t>(number));

    vyr::ByteRange kept = octets;
    // One octet stays even for zero, which gives the text of a single 00. The number 128, encoded
    // as 00 80, comes out as 80.
    while (kept.size() > 1 && kept[0] == 0)
        kept.remove_prefix(1);
    // An FF goes only while another FF follows it and more than two octets are left: -128 ends as
    // FF 80, and -1 as FF FF.
    while (number < 0 && kept.size() > 2 && kept[0] == UINT8_MAX && kept[1] == UINT8_MAX)
        kept.remove_prefix(1);
    return bin2str(kept);
}

} // namespace

PkcsProcessor::PkcsProcessor(vyr::ITracer* tracer) : tracer_(CreateCryptTracer(tracer)) {}

// kAnyType turns the check off, so a caller that accepts every type can still go through the same
// methods.
vyr::result_t PkcsProcessor::CheckAsn1ValueType(const BerReader& reader, std::uint32_t type,
                                                const FieldPath& path) const
{
    if (type == kAnyType || reader.IsOfType(type))
        return vyr::sOK;
    VYR_TRACE_ERROR(tracer_, "Error: incorrect type of " << path << " - " << TagOf{reader});
    return vyr::errInvalidType;
}

// The tag number alone is not enough: the fields checked here hold further elements, so a
// primitive encoding is refused too.
vyr::result_t PkcsProcessor::CheckContextTag(const BerReader& reader, std::uint32_t number, const FieldPath& path) const
{
    if (reader.IsContextSpecific(number) && reader.IsConstructed())
        return vyr::sOK;
    VYR_TRACE_ERROR(tracer_, "Error: incorrect type of " << path << " - " << TagOf{reader});
    return vyr::errInvalidType;
}

// An Integer may come back as std::int64_t or as vyr::Bytes, so callers must ask the variant what
// it holds before they take the number.
vyr::result_t PkcsProcessor::GetAsn1Value(const BerReader& reader, std::uint32_t type, vyr::variant_t& value,
                                          const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, type, path));
    VYR_RETURN_IF_FAILED(tracer_, reader.GetValue(value), "cannot get " << path);
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::GetAsn1ValueAsChildren(const BerReader& reader, std::uint32_t type, BerReader& children,
                                                    const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, type, path));
    VYR_RETURN_IF_FAILED(tracer_, reader.GetChildren(children), "cannot get " << path);
    return vyr::sOK;
}

// Reads the whole AlgorithmIdentifier although only the identifier is wanted, so malformed
// parameters or a surplus field fail here too. `oid` is written only on success.
vyr::result_t PkcsProcessor::GetObjectId(const BerReader& reader, vyr::ByteRange& oid, const FieldPath& path) const
{
    SignatureData algorithm;
    VYR_PASS_IF_FAILED(GetSignatureAlgorithm(reader, algorithm, path));
    oid = algorithm.algorithm;
    return vyr::sOK;
}

// Only validates: each identifier is read into a local that is then dropped, and the first bad one
// fails the set.
vyr::result_t PkcsProcessor::CheckAlgorithmIdentifiers(const BerReader& reader, const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Set, path));
    VYR_RETURN_IF_FAILED(tracer_,
                         ForEachElement(reader,
                                        [&](const BerReader& algorithm) {
                                            vyr::ByteRange oid;
                                            return GetObjectId(algorithm, oid, path.With("[]"));
                                        }),
                         "cannot get " << path);
    return vyr::sOK;
}

// Fills `algorithm` and `parameters` and leaves the `signature` member to GetSignatureValue, so
// both methods can work on one SignatureData.
vyr::result_t PkcsProcessor::GetSignatureAlgorithm(const BerReader& reader, SignatureData& signature,
                                                   const FieldPath& path) const
{
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, path));
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::ObjectIdentifier, path.With("::algorithm")));
    signature.algorithm = fields.Content();

    // The parameters may be of any type, but they are one element, and whole.
    const vyr::result_t next = MoveToNextElement(fields);
    VYR_RETURN_IF_FAILED(tracer_, next, "cannot read " << path.With("::parameters"));
    // vyr::sFalse is not a failure: it says that the sequence ended after the identifier, and
    // `parameters` stays as the caller had it.
    if (next == vyr::sFalse)
        return vyr::sOK;
    // This comes before the test for Null, so a Null in a forbidden form is refused and not taken
    // for absent parameters.
    if (!fields.HasFormOfItsType())
        VYR_RETURN(tracer_, vyr::errInvalidType, path.With("::parameters") << " has a form that its type forbids");
    // An explicit Null is treated like absent parameters. Anything else is kept with its tag and
    // length, since its type is not known here.
    if (!fields.IsUniversal(tag::Null))
        signature.parameters = fields.Encoded();
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(fields), path << " has more fields than it may");
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::GetSignatureValue(const BerReader& reader, SignatureData& signature,
                                               const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::OctetString, path));
    // The value is kept as a view into the signature, which segments would interrupt. No signer writes them.
    if (reader.IsConstructed())
        VYR_RETURN(tracer_, vyr::errNotSupported, path << " is in segments");
    signature.signature = reader.Content();
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::GetSerialNumber(const BerReader& reader, vyr::u16string_t& text) const
{
    vyr::variant_t value;
    VYR_PASS_IF_FAILED(GetAsn1Value(reader, tag::Integer, value, "Certificate::serialNumber"));
    // A number held as std::int64_t is formatted without its leading zeros. A longer one is
    // formatted from its content octets as they stand, so a leading 00 that marks it as positive
    // stays in the text.
    text = value.holds<std::int64_t>() ? FormatShortSerialNumber(value.get<std::int64_t>()) : bin2str(reader.Content());
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::GetDateTime(const BerReader& reader, vyr::datetime::TimeValue& time) const
{
    if (!IsTime(reader))
    {
        VYR_TRACE_ERROR(tracer_, "Error: incorrect type of expected datetime - " << TagOf{reader});
        return vyr::errInvalidType;
    }
    VYR_RETURN_IF_FAILED(tracer_, ParseAsn1Time(reader, time), "cannot get datetime value");
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
