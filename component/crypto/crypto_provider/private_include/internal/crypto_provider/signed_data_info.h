// A parsed PKCS #7 / CMS signature (RFC 5652), and the request that says what to parse of it.
#pragma once

#include <crypto/hash_value.h>
#include <internal/crypto_provider/signature_data.h>
#include <vyr/datetime.h>
#include <vyr/flags.h>
#include <vyr/result.h>
#include <vyr/string.h>
#include <vyr/vector.h>

#include <optional>

namespace crypto::crypto_provider {

// GCC 12 takes a scoped enumerator for a rival of the type alias Certificates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
/// Of the bits that name a kind of content, the first in this order holds: CatalogStoredSignature, AnyContent,
/// SpcContent, CatalogContent or CatalogMembers.
enum class SignedDataFlag : std::uint32_t
{
    SpcContent = 0x01,             ///< The content must be an Authenticode SpcIndirectDataContent.
    Certificates = 0x02,           ///< Collect the certificates.
    SignerInfo = 0x04,             ///< Parse the first signer.
    CatalogContent = 0x08,         ///< The content must be a catalogue; keep its bytes.
    CatalogMembers = 0x10,         ///< The content must be a catalogue; report its members to the callback.
    AnyContent = 0x20,             ///< Keep the content, whatever its type.
    Detached = 0x40,               ///< Set by the parser, with AnyContent: the signature carries no content.
    CatalogStoredSignature = 0x80, ///< The content must be the digest that stands in for a catalogue.
};
#pragma GCC diagnostic pop
VYR_DECLARE_FLAGS(SignedDataFlags, SignedDataFlag);

/// The digests that an application package's signature carries. One that is missing has the id 0.
struct PackedDigestData
{
    HashValue blockMapHash;
    HashValue contentTypesHash;
    HashValue zipFileRecordsHash;
    HashValue centralDirectoryHash;
    HashValue codeIntegrityHash;
};

/// Ranges point into the parsed bytes; an algorithm is the content octets of its OID; the id of a `HashValue` is a
/// `HashType`. The counter-signer is the signer of a PKCS #9 counter-signature or of an RFC 3161 timestamp token.
/// After a failed parse the record is unusable.
struct SignedDataInfo
{
    SignedDataFlags flags;
    /// What the signer's message digest covers. The parser leaves it alone when the signature is detached.
    vyr::Bytes content;
    /// The content octets of the type's OID, read with AnyContent, where no other type is required.
    vyr::ByteRange contentType;

    vyr::ByteRange digestAlgorithm;
    vyr::ByteRange authenticatedAttributes; ///< Content octets; empty when the signer has none.
    /// The content octets of the OID that the signer's content-type attribute names (RFC 5652 §11.1); empty without
    /// the attribute or when its value is no OID.
    vyr::ByteRange contentTypeAttribute;
    vyr::Bytes messageDigest;
    SignatureData signerSignature;

    /// The encoded TSTInfo; empty for a PKCS #9 counter-signature. It and what is read from it are copies, since a
    /// token's content may come in segments.
    vyr::Bytes timestampContent;
    vyr::ByteRange counterSignerDigestAlgorithm;
    vyr::Bytes imprintDigestAlgorithm;
    vyr::ByteRange counterSignerAuthenticatedAttributes;
    vyr::Bytes counterSignerMessageDigest; ///< The digest of `timestampContent`.
    vyr::Bytes imprintDigest;              ///< The digest of the signer's signature value.
    SignatureData counterSignature;

    vyr::Bytes catalogContentHash;
    /// An SpcIndirectDataContent gives one of these two, or neither when it packs only unknown digests.
    HashValue fileDigest;
    std::optional<PackedDigestData> packedDigests;

    /// Whole encodings, in order; those of a timestamp token follow the signature's own.
    vyr::vector_t<vyr::ByteRange> certificates;
    /// What the signer's signature covers, in order: the encoding of the encapsulated content (none when the content is
    /// kept elsewhere) and that of the signed attributes (none without them). Every other byte of the SignedData, such
    /// as the certificates, the algorithm identifiers, the unsigned attributes and other signers, is signed by nobody.
    vyr::vector_t<vyr::ByteRange> signedParts;
    /// The first of those, the encoding of the encapsulated content; empty when the content is kept elsewhere.
    vyr::ByteRange signedContent;

    /// Issuers and serial numbers are in the form of `PkcsProcessor::GetCertificateIdFields`.
    vyr::u16string_t signerIssuer;
    vyr::u16string_t signerSerialNumber;
    vyr::datetime::TimeValue signingTime{}; ///< 0 without the attribute.
    vyr::u16string_t counterSignerIssuer;
    vyr::u16string_t counterSignerSerialNumber;
    /// The counter-signer's signingTime attribute, else the token's genTime.
    vyr::datetime::TimeValue counterSigningTime{};
};

/// Receives a catalogue's fields in document order. A failure ends the parse with that code.
struct IFieldCallback
{
    virtual vyr::result_t ProcessCatalogueDate(const vyr::datetime::TimeValue& creationTime) = 0;
    /// The id of `hash` is a `HashType`. `vyr::sFalse` ends the walk over the members, with success.
    virtual vyr::result_t ProcessHash(const HashValue& hash) = 0;

protected:
    ~IFieldCallback() = default;
};

} // namespace crypto::crypto_provider
