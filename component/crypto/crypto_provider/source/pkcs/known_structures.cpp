// Whether every byte of a signature that is a file of its own belongs to a structure that the parser knows.

#include <internal/crypto_provider/pkcs_processor.h>

#include "authenticode_oids.h"
#include "signed_data_tags.h"

#include <crypto/asn1/der/oids.h>
#include <crypto/crypto_provider/provider_result.h>

#include <algorithm>

namespace crypto::crypto_provider {
namespace {

namespace oids = asn1::der;
namespace pkcs9 = asn1::der::pkcs9_attributes;

/// A timestamp's token, a nested signature or a counter-signature opens one more level. Real files nest two or three;
/// the bound keeps the walk's recursion short whatever the file claims, as every level that it enters checks it.
constexpr int kMaxSignatureNesting = 8;

constexpr std::uint32_t kSubjectKeyIdentifierTag = 0;
/// RFC 5652 §10.2.2: the obsolete version 1 and the version 2 attribute certificates. Timestamping authorities add
/// them to their tokens' certificates.
constexpr std::uint32_t kAttributeCertificateV1Tag = 1;
constexpr std::uint32_t kAttributeCertificateV2Tag = 2;

/// The elements of one nesting level in order. Each step takes one element whose shape is checked; the level is known
/// when every element was taken and nothing is left but, in an indefinite length, the end-of-contents octets that close
/// it. In a definite length those octets are an element that no structure knows.
class Elements
{
public:
    explicit Elements(const BerReader& element) noexcept
        : rest_(element.Content()), end_(element.Content().end()), indefinite_(element.HasIndefiniteLength())
    {
        Take();
    }

    bool Has() const noexcept { return current_.HasValue(); }
    const BerReader& Current() const noexcept { return current_; }
    bool Is(std::uint32_t universalTag) const noexcept { return Has() && current_.IsUniversal(universalTag); }
    bool IsContext(std::uint32_t number) const noexcept { return Has() && current_.IsContextSpecific(number); }

    /// Moves past the current element.
    void Take() noexcept
    {
        current_ = BerReader();
        BerReader next;
        if (rest_.empty() || vyr::FAILED(next.Reset(rest_)))
            return;
        if (indefinite_ && next.IsUniversal(tag::EndOfContents) && next.Content().empty() && next.GetRest().empty())
        {
            rest_ = {};
            return;
        }
        current_ = next;
        rest_ = next.GetRest();
    }

    /// Whether nothing is left but the end-of-contents octets of an indefinite length.
    bool AtEnd() const noexcept { return !Has() && rest_.empty(); }
    /// Where the first byte lies that no element taken so far accounts for.
    const std::uint8_t* Position() const noexcept
    {
        if (Has())
            return current_.Encoded().begin();
        return rest_.empty() ? end_ : rest_.begin();
    }

private:
    vyr::ByteRange rest_;
    const std::uint8_t* end_;
    bool indefinite_;
    BerReader current_;
};

/// Walks a SignedData as the parser reads it, and stops at the first element that it does not know.
class KnownStructures
{
public:
    explicit KnownStructures(const PkcsProcessor& parser) : parser_(parser) {}

    const std::uint8_t* Unknown() const noexcept { return unknown_; }

    /// The certificates of a SignedData: certificates, and attribute certificates as signed objects.
    bool Certificates(const BerReader& list)
    {
        return Each(list, [this](const BerReader& choice) { return Certificate(choice); });
    }

    /// The CRLs of a SignedData, each a signed object.
    bool RevocationLists(const BerReader& list)
    {
        return Each(list, [this](const BerReader& crl) { return SignedObject(crl); });
    }

    /// A ContentInfo whose content is a SignedData.
    bool ContentInfo(const BerReader& element, int depth)
    {
        if (depth > kMaxSignatureNesting || !element.IsUniversal(tag::Sequence))
            return Refuse(element.Encoded().begin());
        Elements fields(element);
        if (!fields.Is(tag::ObjectIdentifier) || fields.Current().Content() != oids::content_types::SignedData())
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.IsContext(0))
            return Refuse(fields.Position());
        Elements explicitContent(fields.Current());
        if (!explicitContent.Is(tag::Sequence) || !SignedData(explicitContent.Current(), depth))
            return Refuse(explicitContent.Position());
        explicitContent.Take();
        if (!explicitContent.AtEnd())
            return Refuse(explicitContent.Position());
        fields.Take();
        return End(fields);
    }

private:
    bool SignedData(const BerReader& element, int depth)
    {
        Elements fields(element);
        if (!fields.Is(tag::Integer))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::Set) || !Each(fields.Current(), [this](const BerReader& digest) {
                return digest.IsUniversal(tag::Sequence) && DigestAlgorithm(digest);
            }))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::Sequence) || !EncapsulatedContent(fields.Current()))
            return Refuse(fields.Position());
        fields.Take();
        if (fields.IsContext(kCertificatesTag))
        {
            if (!Certificates(fields.Current()))
                return false;
            fields.Take();
        }
        if (fields.IsContext(kCrlsTag))
        {
            if (!RevocationLists(fields.Current()))
                return false;
            fields.Take();
        }
        if (!fields.Is(tag::Set) ||
            !Each(fields.Current(), [this, depth](const BerReader& signer) { return SignerInfo(signer, depth); }))
            return Refuse(fields.Position());
        fields.Take();
        return End(fields);
    }

    /// Its type is one that the parser reads; the content itself is what the signer signs.
    bool EncapsulatedContent(const BerReader& element)
    {
        Elements fields(element);
        if (!fields.Is(tag::ObjectIdentifier) || !IsKnownContentType(fields.Current().Content()))
            return Refuse(fields.Position());
        fields.Take();
        if (fields.IsContext(0))
        {
            Elements content(fields.Current());
            content.Take();
            if (!content.AtEnd())
                return Refuse(content.Position());
            fields.Take();
        }
        return End(fields);
    }

    static bool IsKnownContentType(vyr::ByteRange type)
    {
        return type == OidSpcIndirectDataContent() || type == OidCertTrustList() ||
               type == oids::content_types::TimestampTokenInfo() || type == oids::content_types::Data();
    }

    bool Certificate(const BerReader& choice)
    {
        if (choice.IsUniversal(tag::Sequence))
        {
            // A certificate whose key the module does not use is one all the same, as openssl reads it.
            CertificateFields fields;
            const vyr::result_t read = parser_.ParseCertificate(choice.Encoded(), fields);
            return vyr::SUCCEEDED(read) || read == ProviderResult::UnsupportedAlgorithm ||
                   Refuse(choice.Encoded().begin());
        }
        if (choice.IsContextSpecific(kAttributeCertificateV1Tag) ||
            choice.IsContextSpecific(kAttributeCertificateV2Tag))
            return SignedObject(choice);
        return Refuse(choice.Encoded().begin());
    }

    /// What is signed, its algorithm and the signature's bits, as in a CRL or an attribute certificate.
    bool SignedObject(const BerReader& element)
    {
        Elements fields(element);
        if (!element.IsConstructed() || !fields.Is(tag::Sequence))
            return Refuse(element.Encoded().begin());
        fields.Take();
        if (!fields.Is(tag::Sequence) || !AlgorithmIdentifier(fields.Current()))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::BitString))
            return Refuse(fields.Position());
        fields.Take();
        return End(fields);
    }

    bool SignerInfo(const BerReader& element, int depth)
    {
        if (depth > kMaxSignatureNesting || !element.IsUniversal(tag::Sequence))
            return Refuse(element.Encoded().begin());
        Elements fields(element);
        if (!fields.Is(tag::Integer))
            return Refuse(fields.Position());
        fields.Take();
        if (!(fields.Is(tag::Sequence) && IssuerAndSerialNumber(fields.Current())) &&
            !fields.IsContext(kSubjectKeyIdentifierTag))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::Sequence) || !DigestAlgorithm(fields.Current()))
            return Refuse(fields.Position());
        fields.Take();
        if (fields.IsContext(kSignedAttributesTag))
        {
            if (!Each(fields.Current(), [this](const BerReader& attribute) { return Attribute(attribute); }))
                return false;
            fields.Take();
        }
        if (!fields.Is(tag::Sequence) || !AlgorithmIdentifier(fields.Current()))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::OctetString))
            return Refuse(fields.Position());
        fields.Take();
        if (fields.IsContext(kUnsignedAttributesTag))
        {
            if (!Each(fields.Current(),
                      [this, depth](const BerReader& attribute) { return UnsignedAttribute(attribute, depth); }))
                return false;
            fields.Take();
        }
        return End(fields);
    }

    bool IssuerAndSerialNumber(const BerReader& element)
    {
        Elements fields(element);
        if (!fields.Is(tag::Sequence))
            return Refuse(fields.Position());
        fields.Take();
        if (!fields.Is(tag::Integer))
            return Refuse(fields.Position());
        fields.Take();
        return End(fields);
    }

    /// A type and a set of values, whatever they are: signed attributes are what a signer vouches for.
    bool Attribute(const BerReader& element)
    {
        Elements fields(element);
        if (!element.IsUniversal(tag::Sequence) || !fields.Is(tag::ObjectIdentifier))
            return Refuse(element.Encoded().begin());
        fields.Take();
        if (!fields.Is(tag::Set) || !Each(fields.Current(), [](const BerReader&) { return true; }))
            return Refuse(fields.Position());
        fields.Take();
        return End(fields);
    }

    /// Only the attributes that the parser reads: counter-signatures, timestamps and nested signatures, each of them
    /// known through and through.
    bool UnsignedAttribute(const BerReader& element, int depth)
    {
        Elements fields(element);
        if (!element.IsUniversal(tag::Sequence) || !fields.Is(tag::ObjectIdentifier))
            return Refuse(element.Encoded().begin());
        const vyr::ByteRange type = fields.Current().Content();
        fields.Take();
        if (!fields.Is(tag::Set))
            return Refuse(fields.Position());

        bool known = false;
        if (type == pkcs9::CounterSignature())
            known =
                Each(fields.Current(), [this, depth](const BerReader& value) { return SignerInfo(value, depth + 1); });
        else if (type == OidTimeStampToken() || type == pkcs9::MicrosoftRfc3161CounterSignature() ||
                 type == OidNestedSignature())
            known =
                Each(fields.Current(), [this, depth](const BerReader& value) { return ContentInfo(value, depth + 1); });
        else
            return Refuse(element.Encoded().begin());
        if (!known)
            return false;
        fields.Take();
        return End(fields);
    }

    /// Hash algorithms take no parameters, or NULL ones.
    bool DigestAlgorithm(const BerReader& element)
    {
        Elements fields(element);
        if (!fields.Is(tag::ObjectIdentifier))
            return Refuse(fields.Position());
        fields.Take();
        if (fields.Is(tag::Null) && fields.Current().Content().empty())
            fields.Take();
        return End(fields);
    }

    /// As a hash algorithm, or RSASSA-PSS with its parameters (RFC 4055 §3.1).
    bool AlgorithmIdentifier(const BerReader& element)
    {
        Elements fields(element);
        if (!fields.Is(tag::ObjectIdentifier))
            return Refuse(fields.Position());
        const bool pss = fields.Current().Content() == oids::signature_algorithms::RsassaPss();
        fields.Take();
        if ((fields.Is(tag::Null) && fields.Current().Content().empty()) || (pss && fields.Is(tag::Sequence)))
            fields.Take();
        return End(fields);
    }

    /// Every element of a SET, SEQUENCE or context-specific list is known.
    template <class Check>
    bool Each(const BerReader& list, Check check)
    {
        if (!list.IsConstructed())
            return Refuse(list.Encoded().begin());
        Elements elements(list);
        while (elements.Has())
        {
            if (!check(elements.Current()))
                return Refuse(elements.Position());
            elements.Take();
        }
        return End(elements);
    }

    bool End(const Elements& elements) { return elements.AtEnd() || Refuse(elements.Position()); }

    bool Refuse(const std::uint8_t* position)
    {
        if (!unknown_)
            unknown_ = position;
        return false;
    }

    const PkcsProcessor& parser_;
    const std::uint8_t* unknown_ = nullptr;
};

} // namespace

bool PkcsProcessor::HoldsOnlyCertificates(const BerReader& certificates) const
{
    return KnownStructures(*this).Certificates(certificates);
}

bool PkcsProcessor::HoldsOnlyRevocationLists(const BerReader& crls) const
{
    return KnownStructures(*this).RevocationLists(crls);
}

std::optional<std::size_t> PkcsProcessor::FindUnknownPart(vyr::ByteRange signature) const
{
    const auto offset = [&signature](const std::uint8_t* position) {
        return static_cast<std::size_t>(position - signature.begin());
    };
    // Signatures that follow the first are read too; zeros may pad the file, and nobody writes anything else there.
    for (vyr::ByteRange rest = signature;;)
    {
        const auto* const other = std::find_if(rest.begin(), rest.end(), [](std::uint8_t byte) { return byte != 0; });
        if (other == rest.end())
            return std::nullopt;
        KnownStructures walk(*this);
        BerReader next;
        if (vyr::FAILED(next.Reset(rest)))
            return offset(rest.begin());
        if (!walk.ContentInfo(next, 0))
            return offset(walk.Unknown() ? walk.Unknown() : rest.begin());
        rest = next.GetRest();
    }
}

} // namespace crypto::crypto_provider
