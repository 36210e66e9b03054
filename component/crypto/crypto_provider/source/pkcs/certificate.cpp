// The X.509 certificate (RFC 5280 §4.1). Names and extensions are located here and decoded by those who need them.

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/algorithm_oid_table.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

// Walks an encoded X.509 certificate field by field and records where each part lies, or reads
// just its serial number and issuer as text. Both entry points start with OpenCertificate, which
// yields one reader for the outer structure and one for the signed part inside it. The readers
// only move forward, so the calls must follow the order of the fields in the encoding. A public
// key of an unknown algorithm does not stop the walk: that result is carried along and returned
// once the remaining fields have been read.
constexpr std::uint32_t kIssuerUniqueIdTag = 1;
constexpr std::uint32_t kSubjectUniqueIdTag = 2;
constexpr std::uint32_t kExtensionsTag = 3;
constexpr int kOptionalFieldCount = 3;

/// Whatever precedes the serial number is the version, which decides nothing.
vyr::result_t SkipVersion(BerReader& tbs)
{
    // The version is left out of a v1 certificate, because v1 is its default, so an INTEGER in
    // first place is already the serial number. In v2 and v3 a [0] element comes first and one
    // step passes it. What the step lands on is not checked here.
    return tbs.IsUniversal(tag::Integer) ? vyr::sOK : tbs.Next();
}

/// The octets of a key or a signature, without the count of unused bits if they are a BIT STRING.
vyr::ByteRange GetWholeOctets(vyr::ITracer* tracer, const BerReader& reader, const char* name)
{
    vyr::ByteRange octets = reader.Content();
    // The order of the conditions matters: take_front removes the octet it tests, so it may run
    // only for a BIT STRING that has one. Content 00 30 82 gives 30 82 silently; 03 A8 gives A8
    // and a warning, and the octets are still returned.
    if (reader.IsUniversal(tag::BitString) && !octets.empty() && octets.take_front() != 0)
        VYR_TRACE_WARNING(tracer, name << " has unused bits");
    return octets;
}

} // namespace

// Fills `fields` as it goes, so after a failure they may be partly set. UnsupportedAlgorithm for
// the key is different: everything else has been read and checked by then.
vyr::result_t PkcsProcessor::ParseCertificate(vyr::ByteRange certificate, CertificateFields& fields) const
{
    BerReader parts;
    BerReader tbs;
    VYR_PASS_IF_FAILED(OpenCertificate(certificate, parts, tbs));
    // Taken while `parts` still stands on the signed part, before the step to signatureAlgorithm.
    // Encoded keeps the tag and length, which the signature covers too.
    fields.tbsCertificate = parts.Encoded();
    SignatureData signedAlgorithm;
    const vyr::result_t read = ParseTbsCertificate(tbs, fields, signedAlgorithm);
    // The mismatch check below must also run for a certificate whose key is unknown, so this one
    // result waits until the end.
    if (read != ProviderResult::UnsupportedAlgorithm)
        VYR_PASS_IF_FAILED(read);

    SignatureData& signature = fields.signature;
    VYR_RETURN_IF_FAILED(tracer_, parts.Next(), "no Certificate::signatureAlgorithm field");
    VYR_PASS_IF_FAILED(GetSignatureAlgorithm(parts, signature, "Certificate::signatureAlgorithm"));
    // The parameters are needed as well as the OID: RSASSA-PSS, for one, names its digest there.
    fields.signatureDigestAlgorithm = GetSignatureDigestAlgorithm(signature.algorithm, signature.parameters);

    // Only the inner copy of the algorithm is signed (RFC 5280 §4.1.1.2).
    if (signature.algorithm != signedAlgorithm.algorithm || signature.parameters != signedAlgorithm.parameters)
        VYR_RETURN(tracer_, vyr::errUnexpected);

    VYR_RETURN_IF_FAILED(tracer_, parts.Next(), "no Certificate::signatureValue field");
    signature.signature = GetWholeOctets(tracer_, parts, "Signature");
    return read;
}

// Renders both values as text, unlike ParseCertificate, which keeps the serial number as raw
// octets. A std::bad_cast from an issuer value that is not UTF-8 passes through to the caller.
vyr::result_t PkcsProcessor::GetCertificateIdFields(vyr::ByteRange certificate, vyr::u16string_t& serialNumber,
                                                    vyr::u16string_t& issuer) const
{
    BerReader parts;
    BerReader tbs;
    VYR_PASS_IF_FAILED(OpenCertificate(certificate, parts, tbs));
    VYR_RETURN_IF_FAILED(tracer_, SkipVersion(tbs), "no Certificate::serialNumber field");
    VYR_RETURN_IF_FAILED(tracer_, GetSerialNumber(tbs, serialNumber), "failed to read certificate serial number");
    // Two steps in a row: from the serial number to the signature algorithm, which is passed over
    // unread, and on to the issuer.
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no Certificate::signature field");
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no Certificate::issuer field");
    VYR_RETURN_IF_FAILED(tracer_, GetIssuerDistinguishedName(tbs, issuer),
                         "failed to read certificate issuer distinguished name");
    return vyr::sOK;
}

/// Leaves `certificate` on the TBSCertificate, and `tbs` on its first field.
vyr::result_t PkcsProcessor::OpenCertificate(vyr::ByteRange encoded, BerReader& certificate, BerReader& tbs) const
{
    const BerReader top(encoded);
    if (!top.HasValue())
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "certificate top level ASN.1 object is invalid");
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(top, tag::Sequence, certificate, "Certificate"));
    // Opens the first child without moving `certificate`, which is why callers can still take its
    // encoding or step to the next field.
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(certificate, tag::Sequence, tbs, "Certificate::tbsCertificate"));
    return vyr::sOK;
}

// `tbs` is a copy, so the caller's reader stays where it was. `algorithm` receives the inner
// signature algorithm before the key is looked at, so it is there to compare even when the key is
// unknown.
vyr::result_t PkcsProcessor::ParseTbsCertificate(BerReader tbs, CertificateFields& fields,
                                                 SignatureData& algorithm) const
{
    VYR_RETURN_IF_FAILED(tracer_, SkipVersion(tbs), "no TBSCertificate::serialNumber field");
    fields.serialNumber = tbs.Content();
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no TBSCertificate::signature field");
    VYR_PASS_IF_FAILED(GetSignatureAlgorithm(tbs, algorithm, "TBSCertificate::signature"));
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no TBSCertificate::issuer field");
    VYR_RETURN_IF_FAILED(tracer_, ParseName(tbs, fields.issuer), "failed to read TBSCertificate::issuer");
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no TBSCertificate::validity field");
    VYR_PASS_IF_FAILED(ParseValidity(tbs, fields));
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no TBSCertificate::subject field");
    VYR_RETURN_IF_FAILED(tracer_, ParseName(tbs, fields.subject), "failed to read TBSCertificate::subject");
    VYR_RETURN_IF_FAILED(tracer_, tbs.Next(), "no TBSCertificate::subjectPublicKeyInfo field");
    const vyr::result_t key = ParseSubjectPublicKeyInfo(tbs, fields);
    if (key != ProviderResult::UnsupportedAlgorithm)
        VYR_PASS_IF_FAILED(key);
    // Runs before the key's result is returned, and its own failure takes precedence: an unknown
    // key with malformed extensions reports the extensions.
    VYR_PASS_IF_FAILED(ParseOptionalFields(tbs, fields));
    return key;
}

vyr::result_t PkcsProcessor::ParseValidity(const BerReader& reader, CertificateFields& fields) const
{
    BerReader times;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, times, "TBSCertificate::validity"));
    // Opening the SEQUENCE leaves `times` on notBefore, so only notAfter needs a step. The two
    // times are stored as read and not compared.
    VYR_RETURN_IF_FAILED(tracer_, GetDateTime(times, fields.notBefore), "failed to read Validity::notBefore");
    VYR_RETURN_IF_FAILED(tracer_, times.Next(), "no Validity::notAfter field");
    VYR_RETURN_IF_FAILED(tracer_, GetDateTime(times, fields.notAfter), "failed to read Validity::notAfter");
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseSubjectPublicKeyInfo(const BerReader& reader, CertificateFields& fields) const
{
    constexpr FieldPath kAlgorithmPath = "SubjectPublicKeyInfo::algorithm";
    BerReader keyInfo;
    BerReader algorithm;
    VYR_RETURN_IF_FAILED(
        tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, keyInfo, "TBSCertificate::subjectPublicKeyInfo"));
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(keyInfo, tag::Sequence, algorithm, kAlgorithmPath));
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(algorithm, tag::ObjectIdentifier, kAlgorithmPath));

    PublicKeyData& key = fields.subjectPublicKeyInfo;
    // Content octets only, without tag and length, which is the form GetHashAndKeyType is given.
    key.algorithm = algorithm.Content();
    HashType hashType{};
    // The result is held back and tested last, so that the parameters and the key octets are
    // recorded first.
    const vyr::result_t known = GetHashAndKeyType(key.algorithm, hashType, fields.publicKeyType);
    // Parameters are optional, so a failed step is no error and leaves them unassigned. They keep
    // their header, unlike the OID: the NULL of an RSA key is stored as 05 00.
    if (vyr::SUCCEEDED(algorithm.Next()))
        key.parameters = algorithm.Encoded();

    VYR_RETURN_IF_FAILED(tracer_, keyInfo.Next(), "no SubjectPublicKeyInfo::subjectPublicKey field");
    key.publicKey = GetWholeOctets(tracer_, keyInfo, "Public key");
    // A key of another algorithm (Ed25519, say) is still read whole: the certificate is one, which the module cannot
    // use, and the rest of it is read all the same.
    VYR_RETURN_IF_FAILED(tracer_, known, "unknown algorithm OID: " << asn1::der::OidToString(key.algorithm));
    return vyr::sOK;
}

/// `tbs` stands on the last required field.
vyr::result_t PkcsProcessor::ParseOptionalFields(BerReader tbs, CertificateFields& fields) const
{
    // Each pass steps first, since the reader starts on the public key. With extensions alone, the
    // first step lands on [3], the second fails and the loop ends normally. The tag decides where
    // an element goes, not its position, and an element with another tag is passed over but uses
    // up a pass.
    for (int count = 0; count < kOptionalFieldCount && vyr::SUCCEEDED(tbs.Next()); ++count)
    {
        if (tbs.IsContextSpecific(kIssuerUniqueIdTag))
            fields.issuerUniqueID = tbs.Content();
        else if (tbs.IsContextSpecific(kSubjectUniqueIdTag))
            fields.subjectUniqueID = tbs.Content();
        else if (tbs.IsContextSpecific(kExtensionsTag))
            VYR_RETURN_IF_FAILED(tracer_, ParseCertificateExtensions(BerReader(tbs.Content()), fields.extensions),
                                 "failed to read TBSCertificate::extensions");
    }
    return vyr::sOK;
}

// `reader` stands on the SEQUENCE inside the [3] wrapper, because that tag is explicit and has a
// header of its own around the list.
vyr::result_t PkcsProcessor::ParseCertificateExtensions(const BerReader& reader,
                                                        vyr::vector_t<CertificateExtension>& extensions) const
{
    BerReader list;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Sequence, "Extensions"));
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, list), "cannot get Extensions");

    // Collected apart and moved out at the end, so a malformed extension leaves the caller's list
    // as it was.
    vyr::vector_t<CertificateExtension> parsed;
    while (list.HasValue())
    {
        VYR_PASS_IF_FAILED(ParseCertificateExtension(list, parsed.emplace_back()));
        // The end of the list counts as success and shows only as HasValue turning false; a
        // failure here rejects the whole list.
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(list));
    }
    extensions = std::move(parsed);
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseCertificateExtension(const BerReader& reader, CertificateExtension& extension) const
{
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, "Extensions::Extension"));
    // Extensions are told apart by these octets, so a repeat must not hide behind another encoding of its identifier.
    // The reader takes a primitive one only in DER.
    if (fields.IsUniversal(tag::ObjectIdentifier) && fields.IsConstructed())
        VYR_RETURN(tracer_, vyr::errUnexpected, "Extension::id is no identifier in DER");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::ObjectIdentifier, "Extension::id"));
    VYR_RETURN_IF_FAILED(tracer_, fields.GetContent(extension.id), "Extension::id");
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no Extension::value field");
    // DER omits `critical` when it is false, so the value may follow the identifier directly. In
    // that case the member keeps what it was constructed with.
    if (fields.IsUniversal(tag::Boolean))
    {
        VYR_RETURN_IF_FAILED(tracer_, Asn1Helper(tracer_).GetRequiredValue(fields, extension.critical),
                             "Extension::critical");
        VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no Extension::value field");
    }

    if (!fields.IsUniversal(tag::OctetString))
    {
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected,
                          "Extension value expected but found tagClass=" << fields.GetClass()
                                                                         << ", tag=" << fields.GetTag());
    }
    // The octets inside the OCTET STRING are themselves an encoding, specific to the extension's
    // identifier, and stay undecoded here.
    extension.value = fields.Content();
    // An Extension ends with its value, so the reader must now be at the end; one more element of
    // any type is an error.
    VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(fields));
    if (fields.HasValue())
        VYR_RETURN(tracer_, vyr::errUnexpected, "unexpected extra data in Extension");
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
