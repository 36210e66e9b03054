// The decoded values of certificate extensions (RFC 5280 §4.2). Ranges point into the extension's value; an OID is
// held as its content octets.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/vector.h>

#include <cstdint>
#include <optional>

namespace crypto::crypto_provider {

struct BasicConstraints
{
    bool isCa = false;
    std::optional<std::uint32_t> pathLen;
};

struct PolicyQualifierInfo
{
    vyr::ByteRange policyQualifierId;
    vyr::ByteRange qualifier; ///< Content octets, whatever the type.
};

struct PolicyInformation
{
    vyr::ByteRange policyIdentifier;
    vyr::vector_t<PolicyQualifierInfo> policyQualifiers;
};

struct PolicyMapping
{
    vyr::ByteRange issuerDomainPolicy;
    vyr::ByteRange subjectDomainPolicy;
};

struct PolicyConstraints
{
    std::optional<std::uint32_t> requireExplicitPolicy;
    std::optional<std::uint32_t> inhibitPolicyMapping;
};

/// The context tag of the GeneralName choice, plus one.
enum class GeneralNameType : std::uint32_t
{
    OtherName = 1,
    Rfc822Name = 2,
    DnsName = 3,
    X400Address = 4,
    DirectoryName = 5,
    EdiPartyName = 6,
    UniformResourceIdentifier = 7,
    IpAddress = 8,
    RegisteredId = 9,
};

struct GeneralName
{
    GeneralNameType type{};
    vyr::Bytes value; ///< Content octets; for a directory name, the whole Name inside the tag.
};

struct GeneralSubtree
{
    GeneralName base;
    std::uint32_t minimum = 0;
    std::optional<std::uint32_t> maximum;
};

struct NameConstraints
{
    std::optional<vyr::vector_t<GeneralSubtree>> permittedSubtrees;
    std::optional<vyr::vector_t<GeneralSubtree>> excludedSubtrees;
    bool isCritical = false; ///< The parser sees only the value and leaves this to its caller.
};

struct AuthorityInformationAccess
{
    vyr::vector_t<vyr::string_t> caIssuersUris;
    vyr::vector_t<vyr::string_t> ocspUris;
};

} // namespace crypto::crypto_provider
