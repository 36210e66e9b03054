// The digest of the signed object in an Authenticode SpcIndirectDataContent:
//
//     SEQUENCE { data SEQUENCE, messageDigest SEQUENCE { digestAlgorithm AlgorithmIdentifier, digest OCTET STRING } }
//
// An application package puts several digests there: "APPX", then a four-letter tag and a digest for each.

#include <internal/crypto_provider/pkcs_processor.h>

#include "ber_values.h"
#include "field_path.h"

#include <crypto/asn1/der/oid_text.h>
#include <internal/crypto_provider/algorithm_oid_table.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

// A digest that opens with these four characters is a list of records rather than one plain hash.
constexpr std::string_view kPackedMagic = "APPX";
constexpr std::size_t kPackedTagSize = 4;

// One row ties a record's tag to the field of PackedDigestData that receives the digest. The
// pointer to member lets a single loop fill different fields without a branch for each tag.
struct PackedDigestKind
{
    std::string_view tag;
    HashValue PackedDigestData::*member;
    const char* description;
};

// A further kind of record needs a row here and a HashValue field in PackedDigestData; the
// matching loop stays as it is. Tags must be kPackedTagSize characters long, or they can never
// match.
constexpr PackedDigestKind kPackedDigestKinds[] = {
    {"AXBM", &PackedDigestData::blockMapHash, "hash of AppxBlockMap.xnl"},
    {"AXCT", &PackedDigestData::contentTypesHash, "hash of [Content_Types].xml"},
    {"AXPC", &PackedDigestData::zipFileRecordsHash, "hash of ZIP file records"},
    {"AXCD", &PackedDigestData::centralDirectoryHash, "hash of ZIP Central Directory"},
    {"AXCI", &PackedDigestData::codeIntegrityHash, "hash of AppxMetadata/CodeIntegrity.cat"},
};

HashValue MakeHashValue(HashType type, vyr::ByteRange digest)
{
    return {static_cast<std::uint32_t>(type), vyr::Bytes(digest)};
}

// Works on its own view of the record: take() cuts the tag off the front, so what remains in
// `record` is the digest. With SHA-256 a record of 36 bytes splits into 4 and 32. A tag that
// occurs twice overwrites the earlier digest. An unknown tag is traced and gives false, which the
// caller doesn't treat as an error.
bool MatchPackedDigestRecord(vyr::ITracer* tracer, vyr::ByteRange record, HashType type, PackedDigestData& digests)
{
    const vyr::ByteRange recordTag = record.take(kPackedTagSize);
    for (const PackedDigestKind& kind : kPackedDigestKinds)
    {
        if (vyr::AsText(recordTag) == kind.tag)
        {
            digests.*kind.member = MakeHashValue(type, record);
            VYR_TRACE_INFO(tracer, kind.tag << ": " << kind.description);
            return true;
        }
    }
    // The tag is loaded as a little-endian number, so its characters appear in reverse: the bytes
    // of "AXBM" would read 4D425841.
    VYR_TRACE_INFO(tracer, "Unrecognized hash signature: 0x" << vyr::text::hex(vyr::LoadLe<std::uint32_t>(recordTag)));
    return false;
}

} // namespace

// Shared first half of both public readings. It doesn't compare the digest's length with the
// algorithm, because a packed digest is longer than one hash; each caller has to check that.
// `type` may already be set when a later step fails.
vyr::result_t PkcsProcessor::ParseSpcIndirectDataContentDigest(BerReader fields, HashType& type,
                                                               vyr::Bytes& digest) const
{
    BerReader digestInfo;
    BerReader algorithm;
    vyr::ByteRange oid;
    // Keeps the position of `data`, as Next() moves `fields` on to messageDigest. Only the type of
    // `data` is checked; its content isn't read here.
    const BerReader data = fields;
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "cannot skip SpcIndirectDataContent::data");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(data, tag::Sequence, "SpcIndirectDataContent::data"));
    VYR_RETURN_IF_FAILED(
        tracer_, GetAsn1ValueAsChildren(fields, tag::Sequence, digestInfo, "SpcIndirectDataContent::messageDigest"));
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(digestInfo, tag::Sequence, algorithm, "DigestInfo::digestAlgorithm"));
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(algorithm, tag::ObjectIdentifier, "DigestInfo::digestAlgorithm"));
    VYR_RETURN_IF_FAILED(tracer_, algorithm.GetContent(oid));

    // GetHashAndKeyType needs somewhere to put the key type, which has no use for a bare digest.
    PublicKeyType keyType{};
    VYR_RETURN_IF_FAILED(tracer_, GetHashAndKeyType(oid, type, keyType),
                         "DigestInfo::digestAlgorithm unknown value: " << asn1::der::OidToString(oid));
    // Without this check a type of size 0 would let an empty digest pass the length comparison in
    // ParseSpcIndirectDataContent.
    if (GetDigestSize(type) == 0)
        VYR_RETURN(tracer_, vyr::errNotSupported, "Error: unknown hash algorithm detected - " << GetOidText(algorithm));

    vyr::variant_t octets;
    VYR_RETURN_IF_FAILED(tracer_, digestInfo.Next(), "no DigestInfo::digest field");
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(digestInfo, tag::OctetString, octets, "DigestInfo::digest"));
    digest = std::move(octets.get<vyr::Bytes>());
    return vyr::sOK;
}

// Accepts a single plain hash only. A packed digest fails the length check, and `hash` is written
// only on success.
vyr::result_t PkcsProcessor::ParseSpcIndirectDataContent(const BerReader& fields, HashValue& hash) const
{
    HashType type = HashType::None;
    vyr::Bytes digest;
    VYR_RETURN_IF_FAILED(tracer_, ParseSpcIndirectDataContentDigest(fields, type, digest));
    if (digest.size() != GetDigestSize(type))
        return vyr::errInvalidSignature;
    hash = {static_cast<std::uint32_t>(type), std::move(digest)};
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseSpcIndirectDataContentHashes(const BerReader& fields, SignedDataInfo& info) const
{
    HashType type = HashType::None;
    vyr::Bytes digest;
    VYR_RETURN_IF_FAILED(tracer_, ParseSpcIndirectDataContentDigest(fields, type, digest));
    return ParsePackedDigestData(digest, info, type);
}

// Tells the two forms apart by length first, so a plain hash that happens to begin with "APPX" is
// still a plain hash. For SHA-256, 32 bytes go to fileDigest, while all five known records make 4
// + 5 * 36 = 184 bytes.
vyr::result_t PkcsProcessor::ParsePackedDigestData(vyr::ByteRange digest, SignedDataInfo& info, HashType type) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const std::size_t digestSize = GetDigestSize(type);
    if (digestSize == 0)
        VYR_RETURN(tracer_, vyr::errNotSupported, "Error: unknown hash type - " << static_cast<std::uint32_t>(type));
    if (digest.size() == digestSize)
    {
        info.fileDigest = MakeHashValue(type, digest);
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    if (!digest.starts_with(vyr::AsBytes(kPackedMagic)))
        VYR_RETURN_END(tracer_, Debug, vyr::errInvalidSignature);
    vyr::ByteRange records = digest.subspan(kPackedMagic.size());
    const std::size_t recordSize = kPackedTagSize + digestSize;
    // Whole records only: this guarantees that every take() in the loop below gets a full tag and
    // a full digest.
    if (records.size() % recordSize != 0)
        VYR_RETURN(tracer_, vyr::errInvalidSignature, "Appx hashes have some tail in the end");

    PackedDigestData digests;
    bool anyKnown = false;
    // The operator |= doesn't short-circuit, so the records after the first known one are read
    // too.
    while (!records.empty())
        anyKnown |= MatchPackedDigestRecord(tracer_, records.take(recordSize), type, digests);
    // When no tag was known, packedDigests keeps its former state and the result is still sOK.
    if (anyKnown)
        info.packedDigests = std::move(digests);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace crypto::crypto_provider
