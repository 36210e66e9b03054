#include <crypto/asn1/der/asnd/gost_key.h>
#include <crypto/asn1/der/oids.h>

#include "results.h"

namespace crypto::asn1::der {
namespace {
bool IsCryptoProParamSet(ByteSpan paramSet)
{
    return paramSet == key_parameters::Gost2001_256_CryptoPro_ParamSetA() ||
           paramSet == key_parameters::Gost2001_256_CryptoPro_ParamSetB() ||
           paramSet == key_parameters::Gost2001_256_CryptoPro_ParamSetC();
}
} // namespace

AsndResult AsndParseGostKeyParameters(ByteSpan parameters, ByteSpan& paramSet, ByteSpan& digestParamSet)
{
    ByteSpan body;
    ByteSpan first;
    ByteSpan second;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(parameters, body, kAsn1Sequence) && ByteSpanGetAsn1(body, &first, kAsn1Oid));
    ASND_REQUIRE(body.empty() || ByteSpanGetOnlyAsn1(body, second, kAsn1Oid));
    paramSet = first;
    digestParamSet = second;
    return AsndResult::Ok;
}

AsndResult AsndParseGostPublicKey(ByteSpan keyBits, ByteSpan& key)
{
    return WellFormed(ByteSpanGetOnlyAsn1(keyBits, key, kAsn1OctetString));
}

ByteSpan AsndDefaultGostDigest(ByteSpan paramSet)
{
    if (IsCryptoProParamSet(paramSet) || paramSet == key_parameters::Gost2012_256_Tc26_ParamSetA())
        return digest_algorithms::Gost2012_256();
    if (paramSet == key_parameters::Gost2012_512_Tc26_ParamSetA() ||
        paramSet == key_parameters::Gost2012_512_Tc26_ParamSetB() ||
        paramSet == key_parameters::Gost2012_512_Tc26_ParamSetC())
        return digest_algorithms::Gost2012_512();
    return {};
}

AsndResult AsndValidateGostKeyAlgorithm(const AsndAlgorithmIdentifier& algorithm)
{
    const bool is256 = algorithm.algorithm == encryption_algorithms::Gost2012_256();
    if (!is256 && algorithm.algorithm != encryption_algorithms::Gost2012_512())
        return AsndResult::Ok;

    ByteSpan paramSet;
    ByteSpan digestParamSet;
    ASND_TRY(AsndParseGostKeyParameters(algorithm.parameters, paramSet, digestParamSet));

    // The CryptoPro sets are older than this digest, so a key on one of them has to name it.
    const ByteSpan digest = is256 ? digest_algorithms::Gost2012_256() : digest_algorithms::Gost2012_512();
    const bool digestFits = digestParamSet.empty() ? !IsCryptoProParamSet(paramSet) : digestParamSet == digest;
    return digestFits && AsndDefaultGostDigest(paramSet) == digest ? AsndResult::Ok : AsndResult::Mismatch;
}
} // namespace crypto::asn1::der
