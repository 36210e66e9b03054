/*
 * Judges a complete chain in one walk from the root down to the leaf and adds a flag to the
 * caller's set for each rule that is broken. QelValidateCertificateChain drives the walk: it asks
 * the revocation checker about each certificate below the root, then passes that certificate to
 * ChainValidator. The validator compares it with what the certificates above left behind: the
 * expected issuer name, the remaining path length and the permitted purposes. The root must
 * therefore come first. A broken rule does not stop the walk, so findings add up, while a failing
 * checker call ends it.
 */
#include "chain_validation.h"

#include "entry.h"

#include <algorithm>

namespace crypto::qel {
namespace {

using enum QelVerificationFlag;

// Follows from the position in the chain, not from what the certificate says of itself.
enum class Role
{
    Root,
    Intermediate,
    Leaf,
};

/// RFC 5280 §4.2.1.3.
enum class KeyUsage : unsigned
{
    DigitalSignature = 0,
    KeyCertSign = 5,
    CrlSign = 6,
};

// Looks at the bits alone. Callers for whom an absent extension matters test hasKeyUsage
// themselves.
bool Allows(const AsndCertificate& certificate, KeyUsage usage)
{
    return AsndBitStringHasBit(certificate.keyUsage.bits, static_cast<unsigned>(usage));
}

bool HasPathLength(const AsndCertificate& certificate)
{
    return certificate.basicConstraints.pathLenConstraint != asn1::der::kAsndNoPathLenConstraint;
}

bool IsKnownKind(QelChainKind kind)
{
    return kind == QelChainKind::Unrestricted || kind == QelChainKind::Object || kind == QelChainKind::Timestamp ||
           kind == QelChainKind::RevocationDatabase;
}

/// A kind of chain that no rule names allows no usage at all.
bool IsKeyUsageFit(const AsndCertificate& certificate, QelChainKind kind, Role role)
{
    // Must come first, since the next test would let an unknown kind pass as one without key usage
    // rules.
    if (!IsKnownKind(kind))
        return false;
    if (kind != QelChainKind::Object && kind != QelChainKind::RevocationDatabase)
        return true;
    // Of the certificates without the extension only the root is accepted; an intermediate or a
    // leaf has to state its usage.
    if (!certificate.hasKeyUsage)
        return role == Role::Root;
    if (kind == QelChainKind::RevocationDatabase)
        return Allows(certificate, KeyUsage::CrlSign);
    // An intermediate passes here because CheckIntermediate asks it for KeyCertSign.
    return role != Role::Leaf || Allows(certificate, KeyUsage::DigitalSignature);
}

// The two kinds differ when the extension is absent: an object chain refuses only such a leaf, a
// timestamp chain refuses such an intermediate too. When it is present, the role no longer
// matters.
bool IsExtendedKeyUsageFit(const AsndCertificate& certificate, QelChainKind kind, Role role)
{
    const asn1::der::AsndExtendedKeyUsage& usage = certificate.extendedKeyUsage;
    if (kind == QelChainKind::Object)
        return certificate.hasExtendedKeyUsage ? usage.codeSigning || usage.anyExtendedKeyUsage : role != Role::Leaf;
    if (kind == QelChainKind::Timestamp)
        return certificate.hasExtendedKeyUsage ? usage.timeStamping || usage.anyExtendedKeyUsage : role == Role::Root;
    return true;
}

/// A leaf with any mark of a CA must be one consistently.
bool AreLeafConstraintsCoherent(const AsndCertificate& leaf)
{
    const bool signsCertificates = Allows(leaf, KeyUsage::KeyCertSign);
    // A CA leaf may leave out key usage altogether, but if it has the extension, KeyCertSign must
    // be in it. A leaf that is no CA may have neither a path length nor KeyCertSign.
    if (leaf.basicConstraints.cA)
        return !leaf.hasKeyUsage || signsCertificates;
    return !HasPathLength(leaf) && !signsCertificates;
}

/// Takes the certificates from the root down to the leaf.
class ChainValidator
{
public:
    ChainValidator(QelChainKind kind, std::uint64_t time, QelVerificationFlags& flags)
        : kind_(kind), time_(time), flags_(flags)
    {}

    void Visit(const AsndCertificate& certificate, Role role)
    {
        // Both ends of the validity period are included.
        Require(certificate.notBefore <= time_ && time_ <= certificate.notAfter, Expired);
        Require(IsKeyUsageFit(certificate, kind_, role) && IsExtendedKeyUsageFit(certificate, kind_, role),
                InvalidUsage);
        Require(certificate.unknownCriticalExtensionCount == 0, UnconsumedCriticalExtension);
        if (role != Role::Root)
        {
            Require(certificate.issuer == expectedIssuer_, InvalidIssuer);
            Require(ArePurposesPermitted(certificate.customPurposes.purposes), InvalidPurpose);
        }

        if (role == Role::Root)
            remainingPathLength_ = HasPathLength(certificate) ? certificate.basicConstraints.pathLenConstraint : 0;
        else if (role == Role::Intermediate)
            CheckIntermediate(certificate);
        else
            Require(AreLeafConstraintsCoherent(certificate), InvalidBasicContraints);

        // Updated only after the checks above, which still needed the values of the issuer. A
        // certificate without custom purposes leaves those of the nearest issuer above in force.
        expectedIssuer_ = certificate.subject;
        if (certificate.hasCustomPurposes)
            permittedPurposes_ = certificate.customPurposes.purposes;
    }

private:
    void Require(bool condition, QelVerificationFlag otherwise)
    {
        if (!condition)
            flags_ |= otherwise;
    }

    /// Each purpose must lie beneath one of the nearest issuer that has purposes.
    bool ArePurposesPermitted(const QelVector<ByteSpan>& purposes) const
    {
        // In an object chain each certificate below the root has to name a purpose. In other
        // chains it may name none as long as no issuer has set any.
        if (purposes.empty())
            return kind_ != QelChainKind::Object && permittedPurposes_.empty();
        // The encoded bytes are compared as a prefix: a permitted 2A 03 covers 2A 03 and 2A 03 04,
        // but not 2A 04.
        const auto isPermitted = [this](ByteSpan purpose) {
            return std::any_of(permittedPurposes_.begin(), permittedPurposes_.end(),
                               [&](ByteSpan permitted) { return purpose.starts_with(permitted); });
        };
        return permittedPurposes_.empty() || std::all_of(purposes.begin(), purposes.end(), isPermitted);
    }

    void CheckIntermediate(const AsndCertificate& certificate)
    {
        Require(certificate.basicConstraints.cA, InvalidBasicContraints);
        Require(Allows(certificate, KeyUsage::KeyCertSign), InvalidUsage);
        // A self-issued certificate does not use up path length, as in RFC 5280.
        if (certificate.issuer != certificate.subject)
        {
            // The count is unsigned, so a decrement at zero would wrap to a huge limit.
            if (remainingPathLength_ == 0)
                flags_ |= InvalidBasicContraints;
            else
                --remainingPathLength_;
        }
        // The limit can only shrink on the way down: with 3 left after the decrement, an
        // intermediate that declares 1 leaves 1, and one that declares 5 leaves 3.
        remainingPathLength_ = std::min(remainingPathLength_, certificate.basicConstraints.pathLenConstraint);
    }

    QelChainKind kind_;
    std::uint64_t time_;
    QelVerificationFlags& flags_;
    std::uint64_t remainingPathLength_ = 0; ///< A root that declares none admits no intermediate.
    ByteSpan expectedIssuer_;
    vyr::range_t<const ByteSpan> permittedPurposes_;
};

} // namespace

QelResult QelValidateCertificateChain(const QelRevocationChecker& checker, QelChainKind kind, std::uint64_t time,
                                      const QelCertificateChain& chain, QelVerificationFlags& flags)
{
    // The walk needs a root and a separate leaf, and back() needs a chain that is not empty.
    if (chain.size() < 2)
        return qelErrInvalidArgument;

    const AsndCertificate& root = *chain.back();
    ChainValidator validator(kind, time, flags);
    validator.Visit(root, Role::Root);
    // The root is already done. With three certificates the index takes the values 1 and 0, that
    // is the intermediate and then the leaf; the decrement inside the condition lets the unsigned
    // index stop at zero.
    for (std::size_t index = chain.size() - 1; index-- != 0;)
    {
        // A serial number is unique only within its issuer, so the one of the root goes along with
        // it.
        QEL_TRY(checker.CheckCertificate(root.serialNumber, chain[index]->serialNumber, time, flags));
        validator.Visit(*chain[index], index == 0 ? Role::Leaf : Role::Intermediate);
    }
    return qelOk;
}

} // namespace crypto::qel
