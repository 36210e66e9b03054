// The parser of signatures, certificates and catalogues. It extracts fields and verifies nothing.
#pragma once

#include <crypto/asn1/der/bit_string.h>
#include <crypto/crypto_provider/hash_type.h>
#include <internal/crypto_provider/ber_reader.h>
#include <internal/crypto_provider/certificate_extensions.h>
#include <internal/crypto_provider/certificate_fields.h>
#include <internal/crypto_provider/ip_address.h>
#include <internal/crypto_provider/signed_data_info.h>
#include <internal/crypto_provider/x501_name.h>
#include <vyr/tracer.h>

#include <optional>

namespace crypto::crypto_provider {

struct FieldPath;

/// Whether a SignedData is the signature itself or the RFC 3161 token inside one.
enum class SignedDataMode : std::uint32_t
{
    Signature = 0,
    Timestamp = 1,
};

/// What a ContentInfo or an EncapsulatedContentInfo carries, read by one rule for both forms it comes in.
///
/// PKCS #7 puts the content itself inside [0], and its signer hashes the content octets without their identifier and
/// length (RFC 2315 §9.3). CMS puts an OCTET STRING there, whole or in segments, and its signer hashes the octets,
/// which are the whole encoded content (RFC 5652 §5.2, §5.4). PKCS #7's own data type is an OCTET STRING too, hashed
/// the same way. Whichever form it is, what a reader takes the content's fields from is what the signer hashed.
struct SignedContent
{
    /// Content octets of the type's OID.
    vyr::ByteRange type;
    /// False when the content is kept elsewhere.
    bool present = false;
    /// In the form of CMS.
    bool inOctetString = false;
    /// What the signer's message digest covers.
    vyr::ByteRange hashed;
    /// The content as one element, once opened: PKCS #7's own, or the one that CMS's octets encode.
    BerReader element;
    /// The octets of a string in segments, joined; `hashed` and `element` then point here.
    vyr::Bytes joined;
};

/// Keeps nothing between calls. The ranges in its records point into the input, which must outlive them.
///
/// Malformed input gives a result code and a trace line that names the field. One kind of it throws instead: a key
/// usage with wrong unused bits.
class PkcsProcessor
{
public:
    /// The tracer may be null.
    explicit PkcsProcessor(vyr::ITracer* tracer);

    /// Parses the ContentInfo that `data` starts with, as far as `info.flags` asks. Whatever the result, `data` is left
    /// holding what to parse next: the signatures nested in this one, or else the bytes after it.
    vyr::result_t ParseSignedData(vyr::ByteRange& data, SignedDataInfo& info, IFieldCallback* callback = nullptr,
                                  SignedDataMode mode = SignedDataMode::Signature) const;
    /// `data` from its first element that ParseSignedData could take, passing over whole elements as that does: those
    /// that are no SEQUENCE or do not begin with the signedData identifier, which it refuses before any field. Empty
    /// when it meets an element it cannot read.
    vyr::ByteRange PassOverNonSignedData(vyr::ByteRange data) const;
    /// For a signature that is a file of its own: where the first byte of `signature` lies that no structure the parser
    /// knows accounts for, or nothing when each belongs to one. Those are the ContentInfo with its SignedData, digest
    /// algorithms without parameters, a content of a type the parser reads, certificates, attribute certificates,
    /// CRLs, signer infos, and of unsigned attributes only counter-signatures, timestamps and nested signatures, which
    /// are held to the same rule. Further signatures may follow it, and then zeros.
    std::optional<std::size_t> FindUnknownPart(vyr::ByteRange signature) const;
    /// Whether a SignedData's certificates are each a certificate or an attribute certificate, and its CRLs each a
    /// revocation list, in the forms that the walk above knows. Readers of signatures refuse a signature with anything
    /// else there (osslsigncode: "nested asn1 error"), while this parser would pass over it.
    bool HoldsOnlyCertificates(const BerReader& certificates) const;
    bool HoldsOnlyRevocationLists(const BerReader& crls) const;
    /// Copies a catalogue's signature with the catalogue's digest in place of its content.
    vyr::result_t ConstructCatalogStoredSignature(vyr::ByteRange signature, vyr::ByteRange digest,
                                                  vyr::Bytes& output) const;

    /// `fields` must be new, and is unusable after a failure. ProviderResult::UnsupportedAlgorithm says that the
    /// certificate was read whole, and that its key is of an algorithm that the module does not use.
    vyr::result_t ParseCertificate(vyr::ByteRange certificate, CertificateFields& fields) const;
    /// The texts by which a signer names its certificate: "02 01" (least significant octet first) and
    /// "[oid.2.5.4.6 = US][oid.2.5.4.10 = Example]".
    vyr::result_t GetCertificateIdFields(vyr::ByteRange certificate, vyr::u16string_t& serialNumber,
                                         vyr::u16string_t& issuer) const;

    // These take the content octets of an extnValue, and write their output only when they succeed.
    vyr::result_t ParseBasicConstraints(vyr::ByteRange value, BasicConstraints& constraints) const;
    vyr::result_t ParseKeyUsage(vyr::ByteRange value, asn1::der::BitString& keyUsage) const;
    vyr::result_t ParseCertificatePolicies(vyr::ByteRange value, vyr::vector_t<PolicyInformation>& policies) const;
    vyr::result_t ParsePolicyMappings(vyr::ByteRange value, vyr::vector_t<PolicyMapping>& mappings) const;
    vyr::result_t ParsePolicyConstraints(vyr::ByteRange value, PolicyConstraints& constraints) const;
    vyr::result_t ParseExtendedKeyUsage(vyr::ByteRange value, vyr::vector_t<vyr::ByteRange>& purposes) const;
    vyr::result_t ParseInhibitAnyPolicy(vyr::ByteRange value, std::uint32_t& skipCerts) const;
    vyr::result_t ParseSubjectAltNames(vyr::ByteRange value, vyr::vector_t<GeneralName>& names) const;
    vyr::result_t ParseNameConstraints(vyr::ByteRange value, NameConstraints& constraints) const;
    vyr::result_t ParseAuthorityInformationAccess(vyr::ByteRange value, AuthorityInformationAccess& access) const;

    /// The value of an iPAddress alternative name: 4 or 16 octets.
    vyr::result_t ParseIpAddress(vyr::ByteRange octets, IpAddress& address) const;
    /// The value of an iPAddress name constraint: 8 or 32 octets.
    vyr::result_t ParseIpAddressRange(vyr::ByteRange octets, IpAddress& address, IpAddress& mask) const;

    /// An empty Name gives `vyr::sFalse` and leaves `name` as it is.
    vyr::result_t ParseX501Name(vyr::ByteRange encoded, X501Name& name) const;
    vyr::result_t ParseSubjectName(vyr::ByteRange encoded, X501Name& name) const;
    vyr::result_t ParseIssuerName(vyr::ByteRange encoded, X501Name& name) const;

private:
    // A reader taken by value or by constant reference stands on the element to parse; the caller's does not move.

    // Typed access to fields (pkcs_processor.cpp). The expected type is a universal tag number, and the element must
    // have a form that the type allows.
    static constexpr std::uint32_t kAnyType = 0;
    vyr::result_t CheckAsn1ValueType(const BerReader& reader, std::uint32_t type, const FieldPath& path) const;
    /// A context-specific tag of a constructed element: an EXPLICIT one, or an IMPLICIT one over a SET OF.
    vyr::result_t CheckContextTag(const BerReader& reader, std::uint32_t number, const FieldPath& path) const;
    vyr::result_t GetAsn1Value(const BerReader& reader, std::uint32_t type, vyr::variant_t& value,
                               const FieldPath& path) const;
    vyr::result_t GetAsn1ValueAsChildren(const BerReader& reader, std::uint32_t type, BerReader& children,
                                         const FieldPath& path) const;
    vyr::result_t GetObjectId(const BerReader& reader, vyr::ByteRange& oid, const FieldPath& path) const;
    /// A SET OF AlgorithmIdentifier, whose parameters may be of any type.
    vyr::result_t CheckAlgorithmIdentifiers(const BerReader& reader, const FieldPath& path) const;
    vyr::result_t GetSignatureAlgorithm(const BerReader& reader, SignatureData& signature, const FieldPath& path) const;
    /// The signature value of a SignerInfo, an OCTET STRING.
    vyr::result_t GetSignatureValue(const BerReader& reader, SignatureData& signature, const FieldPath& path) const;
    vyr::result_t GetSerialNumber(const BerReader& reader, vyr::u16string_t& text) const;
    vyr::result_t GetDateTime(const BerReader& reader, vyr::datetime::TimeValue& time) const;

    // A ContentInfo, or an attribute: an OID and what it announces (content_info.cpp).
    vyr::result_t OpenObject(const BerReader& reader, BerReader& fields, const FieldPath& path) const;
    /// `attribute` stands on the type.
    vyr::result_t CheckAttributeValues(BerReader attribute, const FieldPath& path) const;
    /// `element` stands inside `parent`.
    vyr::result_t CheckLastElement(const BerReader& element, const BerReader& parent) const;
    /// `reader` stands on the [0] inside `object`, a ContentInfo or an EncapsulatedContentInfo.
    vyr::result_t OpenContentWrapper(const BerReader& object, const BerReader& reader, BerReader& wrapper) const;
    vyr::result_t GetAsn1ObjectContent(const BerReader& reader, vyr::ByteRange type, BerReader& content,
                                       BerReader* wrapper = nullptr) const;
    /// `reader` stands on the ContentInfo. `content` must be new, and must not move while its ranges are used.
    vyr::result_t ReadSignedContent(const BerReader& reader, SignedContent& content) const;
    /// Requires a present content of `type` whose element has the universal tag `elementType`.
    vyr::result_t OpenSignedContent(const BerReader& reader, vyr::ByteRange type, std::uint32_t elementType,
                                    const FieldPath& path, SignedContent& content) const;
    void KeepContent(vyr::ByteRange content, SignedDataInfo& info) const;
    vyr::result_t ParseContentInfo(const BerReader& reader, SignedDataInfo& info) const;
    vyr::result_t GetContentInfo(const BerReader& reader, SignedDataInfo& info) const;

    // signed_data.cpp
    vyr::result_t OpenSignedData(const BerReader& reader, BerReader& fields) const;
    vyr::result_t ParseEncapsulatedContent(const BerReader& reader, SignedDataInfo& info, IFieldCallback* callback,
                                           SignedDataMode mode) const;
    vyr::result_t ParseCertificates(const BerReader& reader, SignedDataInfo& info) const;
    vyr::result_t ParseSignerInfo(const BerReader& reader, SignedDataInfo& info, SignedDataMode mode,
                                  vyr::ByteRange& nestedSignature) const;
    vyr::result_t MoveToUnsignedAttributes(BerReader& fields, const FieldPath& path) const;

    // signer_attributes.cpp
    vyr::result_t ParseSignedAttributes(const BerReader& reader, SignedDataMode mode, SignedDataInfo& info) const;
    /// Leaves `value` on the one value of `attribute`, which stands on the attribute's type.
    vyr::result_t OpenSingleValue(BerReader attribute, BerReader& value, const FieldPath& path) const;
    vyr::result_t ParseSigningTime(BerReader attribute, vyr::datetime::TimeValue& time, const char* wrongType) const;
    vyr::result_t ParseMessageDigest(BerReader attribute, vyr::Bytes& digest) const;
    vyr::result_t ParseUnsignedAttributes(const BerReader& reader, SignedDataInfo& info,
                                          vyr::ByteRange& nestedSignature) const;

    // timestamp.cpp
    vyr::result_t ParseTimestampAttribute(BerReader attribute, SignedDataInfo& info) const;
    vyr::result_t ProcessCounterSignature(const BerReader& reader, SignedDataInfo& info) const;
    vyr::result_t ParseCounterSignerAttributes(const BerReader& attributes, SignedDataInfo& info) const;
    vyr::result_t ParseTSTInfo(const BerReader& reader, SignedDataInfo& info) const;

    // indirect_data.cpp; `fields` stands on the first field of an SpcIndirectDataContent.
    vyr::result_t ParseSpcIndirectDataContentDigest(BerReader fields, HashType& type, vyr::Bytes& digest) const;
    vyr::result_t ParseSpcIndirectDataContent(const BerReader& fields, HashValue& hash) const;
    vyr::result_t ParseSpcIndirectDataContentHashes(const BerReader& fields, SignedDataInfo& info) const;
    vyr::result_t ParsePackedDigestData(vyr::ByteRange digest, SignedDataInfo& info, HashType type) const;

    // catalogue.cpp; a member gives `vyr::sFalse` when the callback has seen enough.
    vyr::result_t ParseCatalogue(const BerReader& reader, SignedDataInfo& info, IFieldCallback* callback) const;
    vyr::result_t ParseTrustList(BerReader fields, IFieldCallback& callback) const;
    vyr::result_t ParseCatalogueMember(const BerReader& reader, IFieldCallback& callback) const;
    vyr::result_t ParseMemberDigest(BerReader attribute, IFieldCallback& callback) const;
    vyr::result_t ParseCatalogStoredSignature(const BerReader& reader, SignedDataInfo& info) const;

    // certificate.cpp
    vyr::result_t OpenCertificate(vyr::ByteRange encoded, BerReader& certificate, BerReader& tbs) const;
    vyr::result_t ParseTbsCertificate(BerReader tbs, CertificateFields& fields, SignatureData& algorithm) const;
    vyr::result_t ParseValidity(const BerReader& reader, CertificateFields& fields) const;
    vyr::result_t ParseSubjectPublicKeyInfo(const BerReader& reader, CertificateFields& fields) const;
    vyr::result_t ParseOptionalFields(BerReader tbs, CertificateFields& fields) const;
    vyr::result_t ParseCertificateExtensions(const BerReader& reader,
                                             vyr::vector_t<CertificateExtension>& extensions) const;
    vyr::result_t ParseCertificateExtension(const BerReader& reader, CertificateExtension& extension) const;

    // distinguished_names.cpp
    vyr::result_t ParseName(const BerReader& reader, NameData& name) const;
    vyr::result_t ParseNameAttribute(const BerReader& reader, NameAttribute& attribute, BerReader& value) const;
    vyr::result_t ParseRelativeDistinguishedName(const BerReader& reader, RelativeDistinguishedName& rdn) const;
    vyr::result_t GetIssuerDistinguishedName(const BerReader& reader, vyr::u16string_t& text) const;
    vyr::result_t AppendIssuerAttribute(const BerReader& reader, vyr::u16string_t& text) const;

    // policy_extensions.cpp
    vyr::result_t ParsePolicyInformation(const BerReader& reader, PolicyInformation& policy) const;
    vyr::result_t ParsePolicyQualifiers(BerReader list, vyr::vector_t<PolicyQualifierInfo>& qualifiers) const;
    vyr::result_t ParsePolicyMapping(const BerReader& reader, PolicyMapping& mapping) const;

    // name_extensions.cpp; `element` is the one whose content is read.
    vyr::result_t ParseGeneralNameData(const BerReader& reader, GeneralName& name) const;
    vyr::result_t ParseGeneralNames(const BerReader& element, vyr::vector_t<GeneralName>& names) const;
    vyr::result_t ParseGeneralSubtrees(const BerReader& element,
                                       std::optional<vyr::vector_t<GeneralSubtree>>& subtrees) const;
    vyr::result_t ParseGeneralSubtree(const BerReader& element, GeneralSubtree& subtree) const;
    vyr::result_t ParseAccessDescription(const BerReader& reader, AuthorityInformationAccess& access) const;

    vyr::TracerHolder tracer_;
};

} // namespace crypto::crypto_provider
