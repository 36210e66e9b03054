#include "openssl_ptr.h"

#include <host/package_digests.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <array>
#include <climits>
#include <string_view>

namespace host {
namespace {

/// An AppX signature file is "PKCX" followed by the PKCS #7 signature.
constexpr std::string_view kSignatureFileMarker = "PKCX";
/// SPC_INDIRECT_DATA_OBJID, the content of an Authenticode signature.
constexpr std::string_view kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
/// The digest of an application package's signature is this, then records of a tag and a digest each.
constexpr std::string_view kPackedDigestMagic = "APPX";
constexpr std::size_t kRecordTagSize = 4;
/// Files are hashed as they are read, a window at a time, whatever their size.
constexpr std::size_t kReadWindowSize = 1 << 20;

struct FootprintRecord
{
    std::string_view tag;
    std::string_view name;
};

/// The files that a signature vouches for by a record of their own, since the block map does not list them.
constexpr std::array kFootprintRecords = {
    FootprintRecord{"AXCT", "[Content_Types].xml"},
    FootprintRecord{"AXCI", "AppxMetadata/CodeIntegrity.cat"},
};

/// ASN1_get_object's answer for a constructed element of indefinite length.
constexpr int kConstructedIndefinite = V_ASN1_CONSTRUCTED | 1;

void FreeSequence(ASN1_SEQUENCE_ANY* sequence)
{
    sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
}

using Sequence = OpenSslPtr<ASN1_SEQUENCE_ANY, FreeSequence>;

/// The members of the SEQUENCE that `encoded` is, whole; none when it is another element or something follows it.
/// OpenSSL's decoder reads BER, indefinite lengths and strings in segments too, as the module's reader of a signature
/// does: whatever form the signer's content octets take, both read the same digests from them.
Sequence ReadSequence(vyr::ByteRange encoded)
{
    if (encoded.size() > static_cast<std::size_t>(LONG_MAX))
        return nullptr;
    const unsigned char* cursor = encoded.data();
    Sequence members(d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, static_cast<long>(encoded.size())));
    return members && cursor == encoded.data() + encoded.size() ? std::move(members) : nullptr;
}

/// The member at `index`, when it is one of the universal type `type`: a SEQUENCE as its whole encoding, an OCTET
/// STRING as its octets, joined from their segments.
std::optional<vyr::ByteRange> Member(const ASN1_SEQUENCE_ANY& members, int index, int type)
{
    const ASN1_TYPE* const member = index < sk_ASN1_TYPE_num(&members) ? sk_ASN1_TYPE_value(&members, index) : nullptr;
    if (member == nullptr || ASN1_TYPE_get(member) != type)
        return std::nullopt;
    const ASN1_STRING* const value = member->value.asn1_string;
    return vyr::ByteRange(ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value)));
}

/// SpcIndirectDataContent ::= SEQUENCE { data, messageDigest DigestInfo }, DigestInfo ::= SEQUENCE {
/// digestAlgorithm AlgorithmIdentifier, digest OCTET STRING }: the algorithm's name and the digest, which is copied out
/// of the decoded fields, since segments of it are joined there.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> ReadIndirectDataDigest(vyr::ByteRange content)
{
    const Sequence fields = ReadSequence(content);
    const std::optional<vyr::ByteRange> digestInfo =
        fields && Member(*fields, 0, V_ASN1_SEQUENCE) ? Member(*fields, 1, V_ASN1_SEQUENCE) : std::nullopt;
    const Sequence digestFields = digestInfo ? ReadSequence(*digestInfo) : nullptr;
    const std::optional<vyr::ByteRange> algorithmField =
        digestFields ? Member(*digestFields, 0, V_ASN1_SEQUENCE) : std::nullopt;
    const std::optional<vyr::ByteRange> digest =
        digestFields ? Member(*digestFields, 1, V_ASN1_OCTET_STRING) : std::nullopt;
    if (!algorithmField || !digest)
        return std::nullopt;

    const OpenSslPtr<X509_ALGOR, X509_ALGOR_free> algorithm =
        DecodeDer<d2i_X509_ALGOR, X509_ALGOR_free>(*algorithmField);
    const EVP_MD* const md = algorithm ? EVP_get_digestbyobj(algorithm->algorithm) : nullptr;
    if (md == nullptr)
        return std::nullopt;
    return std::pair{std::string(EVP_MD_get0_name(md)), std::vector<std::uint8_t>(digest->begin(), digest->end())};
}

/// Whether `encoded` is an element of indefinite length.
bool HasIndefiniteLength(vyr::ByteRange encoded)
{
    const unsigned char* cursor = encoded.data();
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    return encoded.size() <= static_cast<std::size_t>(LONG_MAX) &&
           ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(encoded.size())) ==
               kConstructedIndefinite;
}

/// The encoded content of a signature whose content type OpenSSL does not know. In the form of PKCS #7 it is the
/// element inside [0], which OpenSSL keeps whole; in that of CMS (RFC 5652 §5.2) it is the octets of the OCTET STRING
/// there, which OpenSSL joins when they come in segments. The module's parser, which a host reaches only through the
/// module's exports, reads a signature by the same rule, so that the content whose digests are compared here is the one
/// whose signature it verified; tests/fixtures/cms holds packages signed in each form for both.
std::optional<vyr::ByteRange> EncodedContent(const PKCS7& content)
{
    const ASN1_TYPE* const field = content.d.other;
    if (field == nullptr || (field->type != V_ASN1_SEQUENCE && field->type != V_ASN1_OCTET_STRING))
        return std::nullopt;
    const ASN1_STRING* const value = field->value.asn1_string;
    const vyr::ByteRange encoded(ASN1_STRING_get0_data(value), static_cast<std::size_t>(ASN1_STRING_length(value)));
    // In the form of PKCS #7 the signer hashes the content octets of the content's DER encoding (RFC 2315 §9.3), which
    // an indefinite length cannot be: the module refuses such a content, inside an OCTET STRING it reads any.
    if (field->type == V_ASN1_SEQUENCE && HasIndefiniteLength(encoded))
        return std::nullopt;
    return encoded;
}

} // namespace

std::optional<std::vector<PackageFileDigest>> ReadPackageFileDigests(vyr::ByteRange signatureFile)
{
    if (!signatureFile.starts_with(vyr::AsBytes(kSignatureFileMarker)))
        return std::nullopt;
    const OpenSslPtr<PKCS7, PKCS7_free> signature =
        DecodeDer<d2i_PKCS7, PKCS7_free>(signatureFile.subspan(kSignatureFileMarker.size()));
    if (!signature || PKCS7_type_is_signed(signature.get()) == 0)
        return std::nullopt;

    const PKCS7* const content = signature->d.sign->contents;
    std::array<char, 64> oid{};
    if (content == nullptr || OBJ_obj2txt(oid.data(), oid.size(), content->type, 1) <= 0 ||
        std::string_view(oid.data()) != kIndirectDataOid)
        return std::nullopt;
    const std::optional<vyr::ByteRange> encoded = EncodedContent(*content);
    const auto indirectData = encoded ? ReadIndirectDataDigest(*encoded) : std::nullopt;
    if (!indirectData)
        return std::nullopt;

    const auto& [algorithm, packed] = *indirectData;
    const EVP_MD* const md = EVP_get_digestbyname(algorithm.c_str());
    const auto digestSize = static_cast<std::size_t>(EVP_MD_get_size(md));
    vyr::ByteRange records(packed);
    if (!records.starts_with(vyr::AsBytes(kPackedDigestMagic)))
        return std::nullopt;
    records.remove_prefix(kPackedDigestMagic.size());

    std::vector<PackageFileDigest> digests;
    while (records.size() >= kRecordTagSize + digestSize)
    {
        const std::string_view tag = vyr::AsText(records.take(kRecordTagSize));
        const vyr::ByteRange digest = records.take(digestSize);
        for (const FootprintRecord& record : kFootprintRecords)
        {
            if (tag == record.tag)
                digests.push_back({std::string(record.name), algorithm, {digest.begin(), digest.end()}});
        }
    }
    // Records are whole: a digest cut short is no record of any file.
    if (!records.empty())
        return std::nullopt;
    return digests;
}

vyr::result_t CompareWithDigest(const PackageFileDigest& stated, vyr::IIO& content)
{
    const EVP_MD* const md = EVP_get_digestbyname(stated.algorithm.c_str());
    const OpenSslPtr<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    if (md == nullptr || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
        return vyr::errNotSupported;

    std::vector<std::uint8_t> window(kReadWindowSize);
    std::uint32_t count = 0;
    do
    {
        const vyr::result_t read = content.Read(window.data(), static_cast<std::uint32_t>(window.size()), &count);
        if (vyr::FAILED(read))
            return read;
        if (EVP_DigestUpdate(context.get(), window.data(), count) != 1)
            return vyr::errUnexpected;
    } while (count != 0);

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1)
        return vyr::errUnexpected;
    return vyr::ByteRange(digest.data(), size) == vyr::ByteRange(stated.digest) ? vyr::sOK : vyr::sFalse;
}

} // namespace host
