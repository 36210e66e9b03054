// The parsed records that the core shows to a result handler. They are valid only during the callback.
#pragma once

#include <crypto/asn1/der/asnd/certificate.h>
#include <crypto/qel/core/library.h>
#include <crypto/qel/hash_algorithm.h>
#include <crypto/qel/verification_flags.h>

namespace crypto::qel {

using asn1::der::AsndAlgorithmIdentifier;
using asn1::der::AsndCertificate;

/// The ContentInfo inside a signature block, which holds a SET OF SignedData.
inline constexpr auto& QelContentTypeEmbeddedSignature = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.3.1">;
/// What a catalogue signs: a list of hashes.
inline constexpr auto& QelEncapsulatedContentTypeExternalSignature = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.3.2">;
/// What an embedded signature signs: the hash of the content before its block.
inline constexpr auto& QelEncapsulatedContentTypeEmbeddedSignature = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.3.3">;

/// A certificate with its own bytes. It can be moved but not copied, since the record points into them.
struct QelCertificateRecord
{
    QelCertificateRecord() = default;
    QelCertificateRecord(QelCertificateRecord&&) = default;
    QelCertificateRecord& operator=(QelCertificateRecord&&) = default;

    QelBytes der;
    AsndCertificate certificate;
};

/// The signer first; a complete chain ends with a trusted root.
using QelCertificateChain = QelVector<const AsndCertificate*>;

struct QelTrustAnchor
{
    QelCertificateRecord root;
    QelHandle<QelRevocationDb> database;
    bool databaseOptional = false;
};

struct QelAttribute
{
    ByteSpan type;
    QelVector<ByteSpan> values; ///< Whole elements.
};

struct QelSignerInfo
{
    ByteSpan sid; ///< The signer's key identifier; empty when the signer is named by issuer and serial number.
    AsndAlgorithmIdentifier digestAlgorithm;
    AsndAlgorithmIdentifier signatureAlgorithm;
    ByteSpan signedAttributes; ///< The whole [0] element, or empty.
    ByteSpan signature;
    QelVector<QelAttribute> signedAttributeList;
    QelVector<QelAttribute> unsignedAttributeList;
};

struct QelSignedData
{
    QelVector<AsndAlgorithmIdentifier> digestAlgorithms;
    ByteSpan encapContentInfo;
    QelVector<AsndCertificate> certificates;
    QelVector<QelSignerInfo> signerInfos;
};

/// The hashes of one algorithm in a catalogue.
struct QelHashGroup
{
    QelHashAlgorithm hashAlgorithm = qelHashAlgorithmInvalid;
    QelVector<QelBytes> hashes;
};

/// A trusted signer of a catalogue, with the flags that it had when the catalogue was loaded.
struct QelCatalogueSigner
{
    QelBytes leafSerial;
    QelBytes rootSerial;
    QelVector<QelBytes> purposes;
    QelVerificationFlags contentFlags;
    QelVerificationFlags timestampFlags;
};

} // namespace crypto::qel
