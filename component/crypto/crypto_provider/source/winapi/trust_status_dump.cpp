#include "winapi/trust_status_dump.h"

#include "common/certificate_base.h"
#include "flag_names.h"
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

constexpr FlagName kErrorNames[] = {
    {0x1, "CERT_TRUST_IS_NOT_TIME_VALID"},
    {0x2, "CERT_TRUST_IS_NOT_TIME_NESTED"},
    {0x4, "CERT_TRUST_IS_REVOKED"},
    {0x8, "CERT_TRUST_IS_NOT_SIGNATURE_VALID"},
    {0x10, "CERT_TRUST_IS_NOT_VALID_FOR_USAGE"},
    {0x20, "CERT_TRUST_IS_UNTRUSTED_ROOT"},
    {0x40, "CERT_TRUST_REVOCATION_STATUS_UNKNOWN"},
    {0x80, "CERT_TRUST_IS_CYCLIC"},
    {0x100, "CERT_TRUST_INVALID_EXTENSION"},
    {0x200, "CERT_TRUST_INVALID_POLICY_CONSTRAINTS"},
    {0x400, "CERT_TRUST_INVALID_BASIC_CONSTRAINTS"},
    {0x800, "CERT_TRUST_INVALID_NAME_CONSTRAINTS"},
    {0x1000, "CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT"},
    {0x2000, "CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT"},
    {0x4000, "CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT"},
    {0x8000, "CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT"},
    {0x10000, "CERT_TRUST_IS_PARTIAL_CHAIN"},
    {0x20000, "CERT_TRUST_CTL_IS_NOT_TIME_VALID"},
    {0x40000, "CERT_TRUST_CTL_IS_NOT_SIGNATURE_VALID"},
    {0x80000, "CERT_TRUST_CTL_IS_NOT_VALID_FOR_USAGE"},
    {0x100000, "CERT_TRUST_HAS_WEAK_SIGNATURE"},
    {0x200000, "CERT_TRUST_HAS_WEAK_HYGIENE"},
    {0x1000000, "CERT_TRUST_IS_OFFLINE_REVOCATION"},
    {0x2000000, "CERT_TRUST_NO_ISSUANCE_CHAIN_POLICY"},
    {0x4000000, "CERT_TRUST_IS_EXPLICIT_DISTRUST"},
    {0x8000000, "CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT"},
};

constexpr FlagName kInfoNames[] = {
    {0x1, "CERT_TRUST_HAS_EXACT_MATCH_ISSUER"},
    {0x2, "CERT_TRUST_HAS_KEY_MATCH_ISSUER"},
    {0x4, "CERT_TRUST_HAS_NAME_MATCH_ISSUER"},
    {0x8, "CERT_TRUST_IS_SELF_SIGNED"},
    {0x10, "CERT_TRUST_AUTO_UPDATE_CA_REVOCATION"},
    {0x20, "CERT_TRUST_AUTO_UPDATE_END_REVOCATION"},
    {0x40, "CERT_TRUST_NO_OCSP_FAILOVER_TO_CRL"},
    {0x80, "CERT_TRUST_IS_KEY_ROLLOVER"},
    {0x40000, "CERT_TRUST_SSL_HANDSHAKE_OCSP"},
    {0x80000, "CERT_TRUST_SSL_TIME_VALID_OCSP"},
    {0x100000, "CERT_TRUST_SSL_RECONNECT_OCSP"},
    {0x100, "CERT_TRUST_HAS_PREFERRED_ISSUER"},
    {0x200, "CERT_TRUST_HAS_ISSUANCE_CHAIN_POLICY"},
    {0x400, "CERT_TRUST_HAS_VALID_NAME_CONSTRAINTS"},
    {0x800, "CERT_TRUST_IS_PEER_TRUSTED"},
    {0x1000, "CERT_TRUST_HAS_CRL_VALIDITY_EXTENDED"},
    {0x4000, "CERT_TRUST_IS_CA_TRUSTED"},
    {0x8000, "CERT_TRUST_HAS_AUTO_UPDATE_WEAK_SIGNATURE"},
    {0x20000, "CERT_TRUST_HAS_ALLOW_WEAK_SIGNATURE"},
    {0x10000, "CERT_TRUST_IS_COMPLEX_CHAIN"},
    {0x1000000, "CERT_TRUST_SSL_TIME_VALID"},
    {0x2000000, "CERT_TRUST_NO_TIME_CHECK"},
};

NamedFlags Errors(const sys::TrustStatus& status)
{
    return {status.errors, kErrorNames};
}

NamedFlags Infos(const sys::TrustStatus& status)
{
    return {status.info, kInfoNames};
}

vyr::string_t UsageText(const sys::UsageList* usage)
{
    if (!usage)
        return "nullptr";
    vyr::StringStream text;
    for (uint32_t i = 0; i < usage->count; ++i)
        text << (i == 0 ? "" : ", ") << usage->identifiers[i];
    return text.Take();
}

void DumpElement(vyr::ITracer* tracer, uint32_t chainIndex, uint32_t index, const sys::ChainElement& element)
{
    vyr::Bytes thumbprint;
    const vyr::result_t result =
        common::GetCertificateThumbprint(tracer, HashType::Sha1, ToRange(element.certificate->encoded), &thumbprint);
    if (vyr::FAILED(result))
    {
        VYR_TRACE_ERROR(tracer, "chain #" << chainIndex << ", cert #" << index
                                          << " cannot get certificate thumbprint: " << vyr::FormatResult(result));
    }

    VYR_TRACE_DEBUG(
        tracer, "Certificate element trust status: chain #"
                    << chainIndex << ", cert #" << index << ", thumbprint=" << vyr::text::hex_bytes(thumbprint)
                    << ", dwErrorStatus=" << Errors(element.status) << ", dwInfoStatus=" << Infos(element.status)
                    << ", IssuanceUsage=[" << UsageText(element.issuanceUsage) << "], ApplicationUsage=["
                    << UsageText(element.applicationUsage)
                    << "], ExtendedErrorInfo=" << (element.extendedErrorInfo ? element.extendedErrorInfo : u"nullptr"));
}

void DumpChain(vyr::ITracer* tracer, uint32_t index, const sys::SimpleChain& chain)
{
    VYR_TRACE_DEBUG(tracer, "Certificate chain trust status: chain #" << index << ", cElement=" << chain.elementCount
                                                                      << ", dwErrorStatus=" << Errors(chain.status)
                                                                      << ", dwInfoStatus=" << Infos(chain.status));
    for (uint32_t i = 0; i < chain.elementCount; ++i)
        DumpElement(tracer, index, i, *chain.elements[i]);
}

} // namespace

void DumpChainsTrustStatus(vyr::ITracer* tracer, const sys::ChainContext& context)
{
    VYR_TRACE_DEBUG(tracer, "Certificate chains trust status: cChain="
                                << context.chainCount << ", dwErrorStatus = " << Errors(context.status)
                                << ", dwInfoStatus=" << Infos(context.status)
                                << ", cLowerQualityChainContext=" << context.lowerQualityCount);
    for (uint32_t i = 0; i < context.chainCount; ++i)
        DumpChain(tracer, i, *context.chains[i]);

    for (uint32_t i = 0; i < context.lowerQualityCount; ++i)
    {
        VYR_TRACE_DEBUG(tracer, "Lower Quality Context #" << i << ":");
        if (context.lowerQuality[i])
            DumpChainsTrustStatus(tracer, *context.lowerQuality[i]);
    }
}

} // namespace crypto::crypto_provider::winapi
