#include <crypto/asn1/der/asnd/extensions.h>
#include <crypto/asn1/der/oids.h>

#include "results.h"

#include <utility>

namespace crypto::asn1::der {
namespace {
class KnownPurposeCollector final : public KeyPurposeHandler
{
public:
    bool OnKeyPurpose(vyr::ByteRange oid) override
    {
        static constexpr std::pair<vyr::ByteRange, bool AsndExtendedKeyUsage::*> kKnown[] = {
            {key_purposes::ServerAuth(), &AsndExtendedKeyUsage::serverAuth},
            {key_purposes::ClientAuth(), &AsndExtendedKeyUsage::clientAuth},
            {key_purposes::CodeSigning(), &AsndExtendedKeyUsage::codeSigning},
            {key_purposes::EmailProtection(), &AsndExtendedKeyUsage::emailProtection},
            {key_purposes::TimeStamping(), &AsndExtendedKeyUsage::timeStamping},
            {key_purposes::OcspSigning(), &AsndExtendedKeyUsage::ocspSigning},
            {key_purposes::AnyExtendedKeyUsage(), &AsndExtendedKeyUsage::anyExtendedKeyUsage},
        };
        ++usage.purposeCount;
        for (const auto& [known, flag] : kKnown)
        {
            if (oid == known)
                return !std::exchange(usage.*flag, true);
        }
        return true;
    }

    AsndExtendedKeyUsage usage;
};

class PurposeCollector final : public KeyPurposeHandler
{
public:
    bool OnKeyPurpose(vyr::ByteRange oid) override
    {
        purposes.push_back(oid);
        return true;
    }

    qel::QelVector<ByteSpan> purposes;
};
} // namespace

AsndResult AsndParseAuthorityKeyIdentifier(bool critical, ByteSpan value, AsndAuthorityKeyIdentifier& extension)
{
    AsndAuthorityKeyIdentifier parsed{.critical = critical};
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(value, body, kAsn1Sequence) &&
                 ByteSpanGetOptionalAsn1(body, &parsed.keyIdentifier, nullptr, PrimitiveContextTag(0)) &&
                 ByteSpanGetOptionalAsn1(body, &parsed.authorityCertIssuer, nullptr, ContextTag(1)) &&
                 ByteSpanGetOptionalAsn1(body, &parsed.authorityCertSerialNumber, nullptr, PrimitiveContextTag(2)) &&
                 body.empty());
    extension = parsed;
    return AsndResult::Ok;
}

AsndResult AsndParseSubjectKeyIdentifier(bool critical, ByteSpan value, AsndSubjectKeyIdentifier& extension)
{
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(value, extension.keyIdentifier, kAsn1OctetString));
    extension.critical = critical;
    return AsndResult::Ok;
}

AsndResult AsndParseBasicConstraints(bool critical, ByteSpan value, AsndBasicConstraints& extension)
{
    AsndBasicConstraints parsed{.critical = critical};
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(value, body, kAsn1Sequence));
    ASND_REQUIRE(!ByteSpanPeekAsn1Tag(body, kAsn1Boolean) || ByteSpanGetAsn1Bool(body, parsed.cA));
    ASND_REQUIRE(body.empty() || (ByteSpanGetAsn1Uint64(body, parsed.pathLenConstraint) && body.empty()));
    extension = parsed;
    return AsndResult::Ok;
}

AsndResult AsndParseKeyUsage(bool critical, ByteSpan value, AsndKeyUsage& extension)
{
    ByteSpan contents;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(value, contents, kAsn1BitString));
    ASND_TRY(AsndParseBitString(contents, extension.bits));
    extension.critical = critical;
    return AsndResult::Ok;
}

AsndResult AsndParseExtendedKeyUsage(bool critical, ByteSpan value, AsndExtendedKeyUsage& extension)
{
    KnownPurposeCollector collector;
    ASND_REQUIRE(IsOk(AsndParseOidSequence(value, collector)));
    extension = collector.usage;
    extension.critical = critical;
    return AsndResult::Ok;
}

AsndResult AsndParseCustomPurposes(bool critical, ByteSpan value, AsndCustomPurposes& extension)
{
    if (!extension.purposes.empty())
        return AsndResult::InvalidArgument;
    PurposeCollector collector;
    try
    {
        ASND_TRY(AsndParseOidSequence(value, collector));
    }
    catch (const std::bad_alloc&)
    {
        return AsndResult::NoMemory;
    }
    if (collector.purposes.empty())
        return AsndResult::NoMemory;
    extension = {critical, std::move(collector.purposes)};
    return AsndResult::Ok;
}
} // namespace crypto::asn1::der
