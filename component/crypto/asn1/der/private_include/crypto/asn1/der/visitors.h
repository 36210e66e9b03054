// The receivers of the walks over DER structures. Arguments are views into the input; false stops the walk.
#pragma once

#include <crypto/asn1/der/asn1_tag.h>
#include <vyr/range.h>

namespace crypto::asn1::der {
/// The fields of a TBSCertificate (RFC 5280 §4.1), in their order. Algorithms come as the contents of their OID and
/// their whole parameters element, which may be empty; names as whole elements; times as 100-ns units since 1601.
class TbsCertificateVisitorBase
{
public:
    virtual ~TbsCertificateVisitorBase() = default;

    virtual bool OnVersion(std::uint64_t /*version*/) { return true; }
    virtual bool OnSerialNumber(vyr::ByteRange /*contents*/) { return true; }
    virtual bool OnSignatureAlgorithm(vyr::ByteRange /*algorithm*/, vyr::ByteRange /*parameters*/) { return true; }
    virtual bool OnIssuer(vyr::ByteRange /*name*/) { return true; }
    virtual bool OnValidity(std::uint64_t /*notBefore*/, std::uint64_t /*notAfter*/) { return true; }
    virtual bool OnSubject(vyr::ByteRange /*name*/) { return true; }
    virtual bool OnSubjectPublicKeyInfo(vyr::ByteRange /*key*/, vyr::ByteRange /*algorithm*/,
                                        vyr::ByteRange /*parameters*/, std::uint8_t /*unusedBits*/)
    {
        return true;
    }
    virtual bool OnExtension(vyr::ByteRange /*oid*/, bool /*critical*/, vyr::ByteRange /*value*/) { return true; }
};

/// The fields of a SignedData (RFC 5652 §5.1), in their order; the last four come as whole elements.
class SignedDataVisitor
{
public:
    virtual ~SignedDataVisitor() = default;

    virtual bool OnVersion(std::uint64_t /*version*/) { return true; }
    virtual bool OnDigestAlgorithm(vyr::ByteRange /*algorithm*/, vyr::ByteRange /*parameters*/) { return true; }
    virtual bool OnEncapsulatedContentInfo(vyr::ByteRange /*element*/) { return true; }
    virtual bool OnCertificate(vyr::ByteRange /*element*/) { return true; }
    virtual bool OnCrl(vyr::ByteRange /*element*/) { return true; }
    virtual bool OnSignerInfo(vyr::ByteRange /*element*/) { return true; }
};

class ElementHandler
{
public:
    virtual ~ElementHandler() = default;
    virtual bool OnElement(Asn1Tag tag, vyr::ByteRange contents) = 0;
};

class SetElementVisitor
{
public:
    virtual ~SetElementVisitor() = default;
    virtual bool OnSetElement(vyr::ByteRange element) = 0;
};

class AttributeHandler
{
public:
    virtual ~AttributeHandler() = default;
    /// `value` is a whole element.
    virtual bool OnAttribute(vyr::ByteRange type, vyr::ByteRange value) = 0;
};

class RdnHandler
{
public:
    virtual ~RdnHandler() = default;
    /// `rdn` is a whole SET element.
    virtual bool OnRdn(vyr::ByteRange rdn) = 0;
};

class ExtensionHandler
{
public:
    virtual ~ExtensionHandler() = default;
    virtual bool OnExtension(vyr::ByteRange oid, bool critical, vyr::ByteRange value) = 0;
};

class KeyPurposeHandler
{
public:
    virtual ~KeyPurposeHandler() = default;
    virtual bool OnKeyPurpose(vyr::ByteRange oid) = 0;
};
} // namespace crypto::asn1::der
